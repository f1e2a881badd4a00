#include "core/git/files.hpp"

#include <algorithm>
#include <array>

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

namespace {

// The status reader keeps a letter as one whole character, which need not be
// one byte: it is carried as text, never cut.
int letter_rank(std::string_view letter) { return letter.size() == 1 ? status_rank(letter[0]) : 9; }

// The first character of a status field, whole.
std::string_view first_character(std::string_view text) {
  if (text.empty()) return "M";
  unsigned char lead = static_cast<unsigned char>(text[0]);
  std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return text.substr(0, len);
}

struct Listed {
  std::string_view path;
  bool is_dir = false;
  std::string_view letter;  // status entries only
};

// Git prints each listing sorted by bytes, so this is a check in the usual
// case; a listing out of order (a trailing "/" dropped) is sorted, keeping
// the first of equal paths first.
void sort_by_path(std::vector<Listed>& items) {
  auto by_path = [](const Listed& a, const Listed& b) { return a.path < b.path; };
  if (!std::is_sorted(items.begin(), items.end(), by_path))
    std::stable_sort(items.begin(), items.end(), by_path);
}

std::vector<Listed> listed(std::string_view listing, bool folders_marked) {
  std::vector<Listed> items;
  items.reserve(listing.size() / 24);
  for_each_token(listing, [&](std::string_view path) {
    std::string_view bare = folders_marked ? without_trailing_slashes(path) : path;
    if (!bare.empty()) items.push_back({bare, folders_marked && bare.size() != path.size(), {}});
  });
  sort_by_path(items);
  return items;
}

// One entry per path with its lowest-ranked letter (the first on a tie).
std::vector<Listed> status_letters(const StatusResult& status) {
  std::vector<Listed> items;
  auto enter = [&](const std::vector<FileEntry>& entries, std::string_view fixed) {
    for (const auto& e : entries) {
      std::string_view path = without_trailing_slashes(e.path);
      std::string_view letter = !fixed.empty() ? fixed : first_character(e.status);
      if (!path.empty()) items.push_back({path, false, letter});
    }
  };
  enter(status.conflicts, "U");
  enter(status.staged, {});
  enter(status.unstaged, {});
  enter(status.untracked, "?");
  sort_by_path(items);
  std::vector<Listed> merged;
  merged.reserve(items.size());
  for (const auto& item : items) {
    if (!merged.empty() && merged.back().path == item.path) {
      if (letter_rank(item.letter) < letter_rank(merged.back().letter)) merged.back().letter = item.letter;
    } else {
      merged.push_back(item);
    }
  }
  return merged;
}

}  // namespace

std::vector<TreeFile> merge_tree_files(std::string_view tracked, std::string_view untracked,
                                       std::string_view ignored, const StatusResult& status) {
  // Sources in order of precedence: a path takes its kind from the first
  // source that lists it, and its letter from the status unless ignored.
  enum { kTracked, kUntracked, kStatus, kIgnored, kSources };
  std::array<std::vector<Listed>, kSources> sources{listed(tracked, false), listed(untracked, true),
                                                    status_letters(status), listed(ignored, true)};
  std::array<std::size_t, kSources> next{};

  std::size_t total = 0;
  for (const auto& source : sources) total += source.size();
  std::vector<TreeFile> files;
  files.reserve(total);
  for (;;) {
    int first = -1;
    for (int s = 0; s < kSources; ++s)
      if (next[s] < sources[s].size() &&
          (first < 0 || sources[s][next[s]].path < sources[first][next[first]].path))
        first = s;
    if (first < 0) break;
    const Listed& winner = sources[first][next[first]];
    std::string_view path = winner.path;
    std::string_view letter = "clean";
    if (next[kStatus] < sources[kStatus].size() && sources[kStatus][next[kStatus]].path == path &&
        first != kIgnored)
      letter = sources[kStatus][next[kStatus]].letter;
    files.push_back({std::string(path), std::string(letter), first == kIgnored, winner.is_dir});
    for (int s = 0; s < kSources; ++s)
      while (next[s] < sources[s].size() && sources[s][next[s]].path == path) ++next[s];
  }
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
