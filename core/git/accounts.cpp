#include "core/git/accounts.hpp"

#include <optional>

#include "core/git/gh.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

struct Entry {
  std::string_view host;
  std::string_view user;
  bool old_form = false;  // gh before 2.40: the one account of its host is the active one
};

// The user and host of an entry line: the marker, one of the entry phrases,
// the host, " as " or " account ", the user, then " (SOURCE)" or nothing.
// Anything else (a token line, a host heading, "account " inside a path) is
// no entry.
std::optional<Entry> entry_line(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(space + 1);
  static constexpr std::string_view phrases[] = {"Logged in to ", "Failed to log in to ",
                                                 "Timeout trying to log in to "};
  bool matched = false;
  for (auto phrase : phrases) {
    if (rest.starts_with(phrase)) {
      rest.remove_prefix(phrase.size());
      matched = true;
      break;
    }
  }
  if (!matched) return std::nullopt;
  const std::size_t host_end = rest.find(' ');
  if (host_end == std::string_view::npos) return std::nullopt;
  Entry entry;
  entry.host = rest.substr(0, host_end);
  rest.remove_prefix(host_end);
  if (rest.starts_with(" account ")) {
    rest.remove_prefix(9);
  } else if (rest.starts_with(" as ")) {
    rest.remove_prefix(4);
    entry.old_form = true;
  } else {
    return std::nullopt;
  }
  const std::size_t user_end = rest.find(' ');
  entry.user = rest.substr(0, user_end);
  if (user_end != std::string_view::npos) {
    std::string_view source = rest.substr(user_end);
    if (!source.starts_with(" (") || !source.ends_with(")")) return std::nullopt;
  }
  return entry;
}

bool same_host(std::string_view a, std::string_view b) { return lower_for_search(a) == lower_for_search(b); }

}  // namespace

std::vector<GhAccount> parse_gh_auth_status(std::string_view text) {
  std::vector<GhAccount> accounts;
  // The github.com account whose entry we are in; none inside another
  // host's entry, so its "Active account" line marks nothing of ours.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t current = kNone;
  bool any_active = false;
  auto activate = [&](std::size_t index) {
    // gh has one active account per host, and we list one host.
    if (any_active) return;
    accounts[index].active = true;
    any_active = true;
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim_unicode(text.substr(start, end - start));
    start = end + 1;
    if (auto entry = entry_line(line)) {
      current = kNone;
      if (!same_host(entry->host, kGhHost) || entry->user.empty()) continue;
      std::size_t index = accounts.size();
      for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i].user == entry->user) index = i;
      if (index == accounts.size()) accounts.push_back({std::string(entry->user), false});
      current = index;
      // Before 2.40 no line says which account is active: the one listed is.
      if (entry->old_form && line.starts_with("\u2713 ")) activate(index);
      continue;
    }
    if (line == "- Active account: true") {
      if (current != kNone) activate(current);
      continue;
    }
    // A heading line (a host name alone) starts another host's block.
    if (!line.empty() && line.find(' ') == std::string_view::npos) current = kNone;
  }
  return accounts;
}

GitResult<GhInfo> read_gh_accounts() {
  auto run = start_gh({}, {"auth", "status"});
  if (!run && run.error().kind == IoErrorKind::not_found) return GhInfo{false, {}};
  if (!run) return fail(gh_start_error(run.error(), "gh auth status"));
  // gh 2.23 writes its report to standard error, later ones to standard
  // output; its exit status says nothing about the accounts listed.
  const std::string text = decode_utf8_lossy(run->stdout_bytes) + "\n" + decode_utf8_lossy(run->stderr_bytes);
  return GhInfo{true, parse_gh_auth_status(text)};
}

GitResult<void> switch_gh_account(const std::string& user) {
  // gh could not take it as one argument.
  if (user.find('\0') != std::string::npos)
    return fail(GitError::parse("the account name cannot hold a NUL character"));
  if (is_blank(user)) return fail(GitError::parse("no account was named to switch to"));
  const std::vector<std::string> args{"auth", "switch", "--hostname", std::string(kGhHost), "--user", user};
  if (auto refused = command_line_too_long(gh_command({}, args))) return fail(std::move(*refused));
  auto run = start_gh({}, args);
  if (!run) return fail(gh_start_error(run.error(), "gh auth switch"));
  if (run->code == 0) return {};
  const std::string err = decode_utf8_lossy(run->stderr_bytes);
  // A gh without `auth switch` answers with its usage text.
  if (err.find("unknown flag") != std::string::npos || err.find("unknown command") != std::string::npos)
    return fail(GitError::git(run->code, std::string(kGhCannotSwitch)));
  std::string detail = gh_failure_text(*run);
  if (detail.empty()) detail = "gh auth switch failed";
  return fail(GitError::git(run->code, std::move(detail)));
}

}  // namespace bw
