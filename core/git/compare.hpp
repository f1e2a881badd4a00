// Comparison of two branches: what the target adds since it diverged from
// the base ("base...target"), file by file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

struct DiffFile {
  std::string path;  // the new path of a rename
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  std::string patch;  // from its "diff --git " line on

  bool operator==(const DiffFile&) const = default;
};

template <class V>
void visit_fields(const DiffFile& f, V&& field) {
  field("path", f.path);
  field("additions", f.additions);
  field("deletions", f.deletions);
  field("patch", f.patch);
}

// The JSON text of a comparison, written in one pass.
std::string encode_json(const std::vector<DiffFile>& files);

// One entry of `git diff --name-status -z`: the path after the change and
// its status letter.
struct ChangedName {
  std::string path;
  char status = 'M';

  bool operator==(const ChangedName&) const = default;
};

// The names of the NUL-separated name-status list, in git's order ("R" and
// "C" give their destination).
std::vector<ChangedName> parse_name_status(std::string_view output);

// Cuts the patch into files. The k-th "diff --git " header takes the k-th
// name; a type change ("T") is written by git as two headers of one path and
// becomes one file. Headers beyond the list take the text after the last
// " b/" of the header line.
std::vector<DiffFile> split_patch(std::string_view patch, const std::vector<ChangedName>& names);

GitResult<std::vector<DiffFile>> compare_refs(const std::string& repo_path, const std::string& base,
                                              const std::string& target);

}  // namespace bw
