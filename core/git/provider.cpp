#include "core/git/provider.hpp"

#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

constexpr std::string_view kGithubHost = "github.com";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

Provider provider_from_url(std::string_view raw) {
  const std::string_view url = trim_unicode(raw);
  Provider out;
  if (url.empty()) return out;
  std::string_view host;
  std::string_view path;
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    std::string_view rest = url.substr(scheme + 3);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) path = rest.substr(slash + 1);
    // The user part ends at the last "@" before the path: a password may
    // hold "@", and one in the path is part of the path.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // The port goes only when a path follows; a bare "host:port" stays whole.
    host = slash != std::string_view::npos ? authority.substr(0, authority.find(':')) : authority;
  } else if (const std::size_t colon = url.find(':'); colon != std::string_view::npos) {
    host = url.substr(0, colon);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    path = url.substr(colon + 1);
  }
  while (path.ends_with(".git")) path.remove_suffix(4);
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  const std::string lower = lower_for_search(host);
  std::string_view suffix;
  if (lower == kGithubHost) {
    out.provider = "github";
    suffix = "/pulls";
  } else if (contains(lower, "gitlab")) {
    out.provider = "gitlab";
    suffix = "/-/merge_requests";
  } else if (contains(lower, "bitbucket")) {
    out.provider = "bitbucket";
    suffix = "/pull-requests";
  } else {
    out.provider = "other";
  }
  out.host = std::string(host);
  out.owner = std::string(path.substr(0, path.find('/')));
  if (!host.empty() && !path.empty()) {
    out.pr_url = "https://";
    out.pr_url += host;
    out.pr_url += '/';
    out.pr_url += path;
    out.pr_url += suffix;
  }
  return out;
}

Provider detect_provider(const std::string& repo_path) {
  auto out = run_git_raw(repo_path, {"remote", "get-url", "origin"}, GitAccess::read);
  if (!out) return Provider{};
  return provider_from_url(out->stdout_text);
}

}  // namespace bw
