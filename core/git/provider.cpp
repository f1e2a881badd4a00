#include "core/git/provider.hpp"

#include <algorithm>

#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

constexpr std::string_view kGithubHost = "github.com";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Where the host of "host:rest" ends: at its first ":", or after the "]" of
// a bracketed IPv6 address.
std::size_t host_end(std::string_view text) {
  std::size_t from = 0;
  if (text.starts_with('[')) {
    if (const std::size_t close = text.find(']'); close != std::string_view::npos) from = close + 1;
  }
  return std::min(text.find(':', from), text.size());
}

}  // namespace

Provider provider_from_url(std::string_view raw) {
  const std::string_view url = trim_unicode(raw);
  Provider out;
  if (url.empty()) return out;
  std::string_view host;
  std::string_view path;
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    std::string_view rest = url.substr(scheme + 3);
    // The user part ends at the last "@": a password may hold "@", "/" and
    // ":" unencoded, and none of it may reach the answer. No hosting
    // service's owner or repository name holds an "@".
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    // The port goes only when a path follows; a bare "host:port" stays whole.
    if (slash != std::string_view::npos) {
      path = rest.substr(slash + 1);
      host = authority.substr(0, host_end(authority));
    } else {
      host = authority;
    }
  } else if (const std::size_t colon = url.rfind(':'); colon != std::string_view::npos) {
    // "user@host:path": the user part ends at the last "@" that a ":" still
    // follows, so a user part may hold ":" and a path "@". An "@" with no ":"
    // after it leaves no host that is surely not part of the user.
    std::string_view rest = url;
    if (const std::size_t at = url.rfind('@', colon); at != std::string_view::npos)
      rest.remove_prefix(at + 1);
    else if (url.find('@') != std::string_view::npos)
      rest = {};
    const std::size_t end = host_end(rest);
    host = rest.substr(0, end);
    if (end < rest.size()) path = rest.substr(end + 1);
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
