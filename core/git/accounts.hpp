// The accounts the GitHub command-line tool is logged in to, and switching
// the active one. Only github.com accounts count: the hub serves that host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

struct GhAccount {
  std::string user;
  bool active = false;

  bool operator==(const GhAccount&) const = default;
};

template <class V>
void visit_fields(const GhAccount& a, V&& field) {
  field("user", a.user);
  field("active", a.active);
}

struct GhInfo {
  bool installed = false;  // false only when gh is not found
  std::vector<GhAccount> accounts;

  bool operator==(const GhInfo&) const = default;
};

template <class V>
void visit_fields(const GhInfo& info, V&& field) {
  field("installed", info.installed);
  field("accounts", info.accounts);
}

inline constexpr std::string_view kGhHost = "github.com";
inline constexpr std::string_view kGhCannotSwitch =
    "This version of the GitHub CLI cannot switch accounts. Switching needs gh 2.40 or newer; until then, run "
    "`gh auth login` for the account you want.";

// Reads `gh auth status` output, both its forms: gh 2.23's one entry per
// host ("✓ Logged in to github.com as alice (…)") and the 2.40+ entries
// ("✓ Logged in to github.com account alice (…)", "X Failed to log in to …
// account alice (…)", each followed by "- Active account: true|false").
std::vector<GhAccount> parse_gh_auth_status(std::string_view text);

// `gh auth status`; a missing gh is the answer `installed` false.
GitResult<GhInfo> read_gh_accounts();

// `gh auth switch --hostname github.com --user USER`.
GitResult<void> switch_gh_account(const std::string& user);

}  // namespace bw
