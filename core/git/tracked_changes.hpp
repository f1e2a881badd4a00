// What deleting or moving a tracked entry changes besides the entry itself:
// its index entries, and the submodules it holds (their history, the link
// between a submodule's folder and its git folder, .gitmodules). The file
// commands change the work tree themselves, through descriptors opened
// without following any link; git is handed only index changes and the
// files of git's own folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/git/error.hpp"
#include "core/git/paths.hpp"
#include "core/git/unique_fd.hpp"

namespace bw {

// One entry of an "ls-files -s -v -z" listing.
struct IndexEntry {
  char tag = 'H';  // lower case: assumed unchanged; "S": skip-worktree
  std::string mode;
  std::string oid;
  std::string stage;
  std::string path;
};
std::vector<IndexEntry> parse_index_listing(std::string_view listing);

// `path`, which is `from` or lies below it, once `from` is named `to`.
std::string moved_path(const std::string& path, const std::string& from, const std::string& to);

// The index side of a move, read before the work tree changes: the entries
// at and below `from`, and which of them are only intended to be added.
struct IndexMove {
  std::vector<IndexEntry> entries;
  std::vector<std::string> intent_to_add;
};
GitResult<IndexMove> read_index_move(const std::string& repo_path, const std::string& from, std::string_view listing);

// Names each entry under `to` in place of `from`, as git's mv does: mode,
// object id, stage and flags kept, so what was staged stays staged and what
// was not stays unstaged.
GitResult<void> apply_index_move(const std::string& repo_path, const IndexMove& move, const std::string& from,
                                 const std::string& to);

// The top folder's .gitmodules as it stands, read without following a link
// (one that is not a plain file counts as none), the names it gives the
// submodules, and its edits, which go back through a new file in its place
// and are staged as git stages them.
class Gitmodules {
 public:
  // Refuses, as git does, while the index holds it unmerged.
  static GitResult<Gitmodules> read(const std::string& repo_path, const std::string& root);
  // The name of the submodule at `path`; empty when none is named.
  std::string name_for(const std::string& path) const;
  // Each edit is the arguments of one "git config --file" run.
  GitResult<void> rewrite(const std::vector<std::vector<std::string>>& edits) const;

 private:
  std::string repo_path_;
  std::string root_;
  bool present_ = false;
  std::string content_;
  mode_t mode_ = 0644;
  std::vector<std::pair<std::string, std::string>> names_;  // name, path
};

// The submodules a delete of a tracked entry removes, checked before
// anything changes. A submodule's history stays, as git's rm keeps it: one
// kept in the submodule's own folder moves into the repository's git folder
// first, and a repository of its own deeper inside is refused.
class SubmoduleRemoval {
 public:
  // `entry` is the entry `normal` (as sent: `relative`) as it is removed;
  // `submodules` the gitlinks the index holds at or below it.
  static GitResult<SubmoduleRemoval> check(const std::string& repo_path, const std::string& root,
                                           const WorkTreeEntry& entry, const std::string& relative,
                                           const std::string& normal, const std::vector<std::string>& submodules);
  // Before the folder goes: each history kept in the folder moves out.
  GitResult<void> keep_histories();
  // Once the index has dropped them: their sections leave .gitmodules,
  // which is staged.
  GitResult<void> forget() const;

 private:
  struct Embedded {
    UniqueFd folder;
    std::string path;
    std::string name;
  };
  std::string repo_path_;
  std::string root_;
  std::string modules_;
  std::vector<std::string> paths_;
  std::vector<Embedded> embedded_;
  Gitmodules gitmodules_;
};

// A ".git" file that links a submodule's folder to its git folder.
struct SubmoduleLink {
  UniqueFd folder;      // holds the ".git" file; it moves with the rename
  std::string now;      // the folder's absolute path after the move
  std::string git_dir;  // canonical
  mode_t mode = 0644;
};

// The submodules a move of a tracked entry carries along, read before the
// rename: the ".git" files linking each (and each one inside it) to its git
// folder, and the paths .gitmodules gives them.
class SubmoduleMove {
 public:
  static GitResult<SubmoduleMove> check(const std::string& repo_path, const std::string& root,
                                        const WorkTreeEntry& source, const std::string& from, const std::string& to,
                                        const std::vector<std::string>& submodules);
  // After the rename: each link names its git folder from the new place,
  // and the git folder its work tree; .gitmodules gives the new paths and is
  // staged.
  GitResult<void> reconnect() const;

 private:
  std::string repo_path_;
  std::string from_;
  std::string to_;
  std::vector<std::string> paths_;
  std::vector<SubmoduleLink> links_;
  Gitmodules gitmodules_;
};

// The submodules (gitlinks) of index entries.
std::vector<std::string> gitlink_paths(const std::vector<IndexEntry>& entries);

}  // namespace bw
