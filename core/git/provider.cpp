#include "core/git/provider.hpp"

#include <algorithm>
#include <optional>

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

// The text after "SCHEME://" when the address starts with a URL scheme (a
// letter, then letters, digits, "+", "-" or "."), as git tells a URL.
std::optional<std::string_view> after_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos || url.substr(colon, 3) != "://") return std::nullopt;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(url[0])) return std::nullopt;
  for (char c : url.substr(0, colon))
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  return url.substr(colon + 3);
}

// ".git" in any letter case.
bool ends_with_git(std::string_view path) {
  return path.size() >= 4 && lower_for_search(path.substr(path.size() - 4)) == ".git";
}

}  // namespace

Provider provider_from_url(std::string_view raw) {
  const std::string_view url = trim_unicode(raw);
  Provider out;
  if (url.empty()) return out;
  std::string_view host;
  std::string_view path;
  const std::size_t first_colon = url.find(':');
  const std::size_t first_slash = url.find('/');
  if (auto after = after_scheme(url)) {
    std::string_view rest = *after;
    // The user part ends at the last "@": a password may hold "@", "/" and
    // ":" unencoded, and none of it may reach the answer. No hosting
    // service's owner or repository name holds an "@". An "@" after a "?" or
    // "#" may as well be the query's: either reading could show a secret, so
    // such an address gives no host.
    const std::size_t at = rest.rfind('@');
    const std::size_t query = rest.find_first_of("?#");
    if (at != std::string_view::npos && query != std::string_view::npos && query < at) {
      rest = {};
    } else if (at != std::string_view::npos) {
      rest.remove_prefix(at + 1);
    }
    // The query and the fragment (an access token, say) are no part of the
    // repository's place.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    // The port goes only when a path follows; a bare "host:port" stays whole.
    if (slash != std::string_view::npos) {
      path = rest.substr(slash + 1);
      host = authority.substr(0, host_end(authority));
    } else {
      host = authority;
    }
  } else if (first_colon != std::string_view::npos &&
             (first_slash == std::string_view::npos || first_colon < first_slash)) {
    // "user@host:path", which git takes only when no "/" comes before the
    // first ":"; otherwise the address is a local path. The user part ends
    // at the last "@" that a ":" still follows, so a user part may hold ":"
    // and a path "@". An "@" with no ":" after it leaves no host that is
    // surely not part of the user.
    // As in the "://" form, an "@" after a "?" or "#" may be the query's or
    // the password's: no host is told from such an address.
    const std::size_t colon = url.rfind(':');
    std::string_view rest = url;
    if (const std::size_t at = url.rfind('@', colon); at != std::string_view::npos) {
      const std::size_t query = url.find_first_of("?#");
      if (query < at)
        rest = {};
      else
        rest.remove_prefix(at + 1);
    } else if (url.find('@') != std::string_view::npos) {
      rest = {};
    }
    const std::size_t end = host_end(rest);
    host = rest.substr(0, end);
    // The query and the fragment are no part of the repository's place here
    // either.
    if (end < rest.size()) path = rest.substr(end + 1, rest.find_first_of("?#", end + 1) - (end + 1));
  }
  // "o/r.git/", "o/r/" and "o/r.git" all name the repository "o/r".
  for (std::size_t before = std::string_view::npos; before != path.size();) {
    before = path.size();
    while (path.ends_with('/')) path.remove_suffix(1);
    while (ends_with_git(path)) path.remove_suffix(4);
  }
  while (path.starts_with('/')) path.remove_prefix(1);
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
