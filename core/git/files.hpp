// The project tree: every path the explorer offers, with its git status.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"
#include "core/git/status.hpp"

namespace bw {

struct TreeFile {
  std::string path;
  std::string status;  // one letter, or "clean"
  bool ignored = false;
  bool is_dir = false;

  bool operator==(const TreeFile&) const = default;
};

// Rank of a status letter when one path gets several: the lowest wins (a
// letter that is not one ASCII byte ranks last).
int status_rank(char letter);

// One merged entry; its texts point into the merge's inputs.
struct TreeFileView {
  std::string_view path;
  std::string_view status;
  bool ignored = false;
  bool is_dir = false;
};

// TreeFileView writes as the TreeFile it stands for.
template <class R, class V>
requires std::is_same_v<R, TreeFile> || std::is_same_v<R, TreeFileView>
void visit_fields(const R& f, V&& field) {
  field("path", f.path);
  field("status", f.status);
  field("ignored", f.ignored);
  field("is_dir", f.is_dir);
}

// Merges the three NUL-separated ls-files listings with the status, calling
// `each` with each path once, in the order of its bytes.
void for_each_tree_file(std::string_view tracked, std::string_view untracked, std::string_view ignored,
                        const StatusResult& status, const std::function<void(const TreeFileView&)>& each);

// The merge as a list.
std::vector<TreeFile> merge_tree_files(std::string_view tracked, std::string_view untracked, std::string_view ignored,
                                       const StatusResult& status);

// The merge as the JSON text of that list (to_json(list).dump()), written
// without building the list.
std::string merge_tree_files_json(std::string_view tracked, std::string_view untracked, std::string_view ignored,
                                  const StatusResult& status);

GitResult<std::vector<TreeFile>> read_tree_files(const std::string& repo_path);
GitResult<std::string> read_tree_files_json(const std::string& repo_path);

}  // namespace bw
