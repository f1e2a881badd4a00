// Project-wide search: the query and its options belong to the window; the
// answer belongs to the repository (`app.repo.search`).
export const search = $state({
  query: '',
  opts: { caseSensitive: false, regex: false, wholeWord: false },
});
