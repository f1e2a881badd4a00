document.documentElement.dataset.placeholder = "1";
