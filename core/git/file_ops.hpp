// Writing into the work tree: saving a file and the explorer's file and
// folder operations. Every target is named through the one entry check of
// paths.hpp: inside the work tree, outside any ".git" folder, links acted on
// as links.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

inline constexpr std::size_t SAVE_SIZE_LIMIT = 2'000'000;
inline constexpr int COPY_NAME_LIMIT = 499;
inline constexpr std::string_view kTempSuffix = ".brimwater-tmp";

enum class RestoreAction : std::uint8_t { restored, removed };

struct RestoreOutcome {
  RestoreAction action = RestoreAction::restored;
  bool operator==(const RestoreOutcome&) const = default;
};

template <class V>
void visit_fields(const RestoreOutcome& o, V&& field) {
  field("action", std::string_view(o.action == RestoreAction::restored ? "restored" : "removed"));
}

// The copy name of `relative` for number `n` (1: "x copy.ext", 2: "x copy 2.ext").
std::string copy_candidate(std::string_view relative, int n);

// Replaces (or creates) a file through a new temporary sibling: created with
// O_EXCL | O_NOFOLLOW, fsynced, renamed over the target, removed on failure.
GitResult<void> write_file_atomically(const std::string& repo_path, const std::string& relative,
                                      std::string_view content);

// Replaces (or creates) the file `name` of the open `folder` with
// `content` and `mode` the same way: never through a link.
GitResult<void> replace_file_at(int folder, const std::string& name, std::string_view content, mode_t mode);

// Runs once delete or rename has checked and opened its entries and before
// it changes anything, so a test can change the tree in that gap. Null in
// the program.
inline void (*g_before_change_for_test)() = nullptr;

GitResult<void> make_empty_file(const std::string& repo_path, const std::string& relative);
GitResult<void> make_folder(const std::string& repo_path, const std::string& relative);
GitResult<void> move_path(const std::string& repo_path, const std::string& from, const std::string& to);
GitResult<void> remove_path(const std::string& repo_path, const std::string& relative);
GitResult<std::string> copy_to_free_name(const std::string& repo_path, const std::string& relative);
GitResult<RestoreOutcome> restore_path_to_head(const std::string& repo_path, const std::string& relative);

}  // namespace bw
