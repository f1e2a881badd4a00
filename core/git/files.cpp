#include "core/git/files.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/git/runner.hpp"

namespace bw {

namespace {

// Calls `each` with every non-empty NUL-separated token.
template <class F>
void for_each_token(std::string_view listing, F&& each) {
  std::size_t pos = 0;
  while (pos < listing.size()) {
    std::size_t end = listing.find('\0', pos);
    if (end == std::string_view::npos) end = listing.size();
    if (end > pos) each(listing.substr(pos, end - pos));
    pos = end + 1;
  }
}

// Git prints a folder it does not descend into (an ignored folder, a nested
// repository) with a trailing "/".
std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

nlohmann::ordered_json to_json(const TreeFile& file) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = file.path;
  out["status"] = file.status;
  out["ignored"] = file.ignored;
  out["is_dir"] = file.is_dir;
  return out;
}

int status_rank(char letter) {
  switch (letter) {
    case 'U': return 0;
    case 'D': return 1;
    case 'M':
    case 'T': return 2;
    case 'R': return 3;
    case 'C': return 4;
    case 'A': return 5;
    case '?': return 6;
    default: return 9;
  }
}

std::vector<TreeFile> merge_tree_files(std::string_view tracked, std::string_view untracked,
                                       std::string_view ignored, const StatusResult& status) {
  // Path to letter; the views point into `status`, which outlives the merge.
  std::unordered_map<std::string_view, char> letters;
  std::vector<std::string_view> status_paths;
  auto enter = [&](std::string_view path, char letter) {
    path = without_trailing_slashes(path);
    auto [it, inserted] = letters.try_emplace(path, letter);
    if (inserted) status_paths.push_back(path);
    else if (status_rank(letter) < status_rank(it->second)) it->second = letter;
  };
  auto first_letter = [](const FileEntry& entry) { return entry.status.empty() ? 'M' : entry.status[0]; };
  for (const auto& e : status.conflicts) enter(e.path, 'U');
  for (const auto& e : status.staged) enter(e.path, first_letter(e));
  for (const auto& e : status.unstaged) enter(e.path, first_letter(e));
  for (const auto& e : status.untracked) enter(e.path, '?');

  std::vector<TreeFile> files;
  files.reserve(letters.size() + tracked.size() / 16);
  std::unordered_set<std::string_view> seen;
  seen.reserve(files.capacity());
  auto add = [&](std::string_view path, bool ignored_entry, bool is_dir) {
    if (path.empty() || !seen.insert(path).second) return;
    std::string letter = "clean";
    if (!ignored_entry) {
      auto it = letters.find(path);
      if (it != letters.end()) letter.assign(1, it->second);
    }
    files.push_back({std::string(path), std::move(letter), ignored_entry, is_dir});
  };

  for_each_token(tracked, [&](std::string_view path) { add(path, false, false); });
  // An untracked nested repository arrives as "nested/": one folder entry.
  for_each_token(untracked, [&](std::string_view path) {
    std::string_view bare = without_trailing_slashes(path);
    add(bare, false, bare.size() != path.size());
  });
  for (std::string_view path : status_paths) add(path, false, false);
  for_each_token(ignored, [&](std::string_view path) {
    std::string_view bare = without_trailing_slashes(path);
    add(bare, true, bare.size() != path.size());
  });

  std::sort(files.begin(), files.end(), [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
  return files;
}

GitResult<std::vector<TreeFile>> read_tree_files(const std::string& repo_path) {
  auto tracked = run_git_stdout(repo_path, {"-c", "core.quotepath=false", "--no-optional-locks", "ls-files", "-z"},
                                true);
  if (!tracked) return fail(std::move(tracked.error()));
  auto untracked = run_git_stdout(repo_path,
                                  {"-c", "core.quotepath=false", "--no-optional-locks", "ls-files",
                                   "--others", "--exclude-standard", "-z"},
                                  true);
  if (!untracked) return fail(std::move(untracked.error()));
  auto ignored = run_git_stdout(repo_path,
                                {"-c", "core.quotepath=false", "--no-optional-locks", "ls-files", "--others",
                                 "--ignored", "--exclude-standard", "--directory", "--no-empty-directory",
                                 "-z"},
                                true);
  auto status = read_status(repo_path);
  if (!status) return fail(std::move(status.error()));
  return merge_tree_files(*tracked, *untracked, ignored ? std::string_view(*ignored) : std::string_view(),
                          *status);
}

}  // namespace bw
