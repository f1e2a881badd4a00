// Working-tree diffs of one path and the two texts of a file for the
// side-by-side view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

// The list a changed file is shown from; it decides which sides compare.
enum class Section : std::uint8_t { unstaged, staged, untracked };

// Exact, case-sensitive names; anything else is "unknown diff mode: ...".
GitResult<Section> parse_section(std::string_view mode);
std::string_view section_name(Section section);

struct FileVersions {
  std::string old_text;  // "old" in JSON
  std::string new_text;  // "new" in JSON
  bool binary = false;

  bool operator==(const FileVersions&) const = default;
};

template <class V>
void visit_fields(const FileVersions& v, V&& field) {
  field("old", v.old_text);
  field("new", v.new_text);
  field("binary", v.binary);
}

// The start of every git run whose patch or name list the core parses:
// `git -c ... SUBCOMMAND` and the options that keep the user's settings from
// changing it (prefixes other than "a/" and "b/", colour, external tools,
// relative paths, a submodule written without its "diff --git" line, blank
// context lines without their space, other context sizes). The caller
// appends its own options, revisions and paths.
std::vector<std::string> parsed_diff_args(std::string_view subcommand);

// The unified patch of the path: work tree against the index, or the index
// against HEAD when `staged`. Empty when nothing differs.
GitResult<std::string> get_diff(const std::string& repo_path, const std::string& path, bool staged);

// Old and new text of the path for the given section (mode).
GitResult<FileVersions> get_file_versions(const std::string& repo_path, const std::string& path,
                                          const std::string& mode);

// The contents of an object named like "HEAD:path" or ":0:path".
GitResult<std::string> show_blob(const std::string& repo_path, const std::string& spec);

// The work-tree file's text; nullopt when nothing exists there. Fails for a
// file outside the work tree, an unreadable one, and one that is not text
// ("binary file").
GitResult<std::optional<std::string>> read_worktree_text(const std::string& repo_path, const std::string& path);

// Whether the bytes are well-formed UTF-8 without NUL bytes.
bool is_nul_free_utf8(std::string_view bytes);

}  // namespace bw
