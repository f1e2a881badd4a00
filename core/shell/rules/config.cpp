#include "core/shell/rules/config.hpp"

#include "core/shell/rules/csp.hpp"
#include "core/shell/rules/store.hpp"

namespace bw {

std::string AppContext::policy_for(std::string_view page_path) const {
  auto hashes = policy_hashes(*page, page_path);
  return content_security_policy(hashes);
}

AppContext build_app_context(const EmbeddedPage& page) {
  AppContext context;
  context.identifier = std::string(kAppIdentifier);
  context.page = &page;
  WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Brimwater";
  main.has_background = true;
  context.windows.push_back(main);
  context.security_policy = context.policy_for("/index.html");
  return context;
}

WindowConfig repo_window_config(const std::string& repo_id, const std::string& display_name) {
  WindowConfig window;
  window.label = "repo-" + repo_id;
  window.page = "index.html?repo=" + repo_id;
  window.title = "Brimwater \u2014 " + display_name;
  return window;
}

}  // namespace bw
