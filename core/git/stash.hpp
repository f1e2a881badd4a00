// Stash entries: listing, saving, applying, popping and dropping.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

struct Stash {
  std::string id;  // reflog selector, "stash@{0}" for the newest
  std::string hash;
  std::string message;

  bool operator==(const Stash&) const = default;
};

template <class V>
void visit_fields(const Stash& s, V&& field) {
  field("id", s.id);
  field("hash", s.hash);
  field("message", s.message);
}

// Reads `stash list -z` output with the "%gd", "%H", "%s" fields separated
// by U+001F; records that do not fit are skipped.
std::vector<Stash> parse_stash_list(std::string_view text);

// Newest entry first.
GitResult<std::vector<Stash>> read_stashes(const std::string& repo_path);

// Saves the work tree's changes; a blank message is no message. Nothing to
// save is a failure with git's "No local changes to save".
GitResult<void> stash_push(const std::string& repo_path, const std::optional<std::string>& message);
GitResult<void> stash_apply(const std::string& repo_path, const std::string& id);
GitResult<void> stash_pop(const std::string& repo_path, const std::string& id);
GitResult<void> stash_drop(const std::string& repo_path, const std::string& id);

}  // namespace bw
