#include "core/git/files.hpp"

#include <algorithm>
#include <array>
#include <future>
#include <optional>

#include "core/git/json_writer.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

// Git prints a folder it does not descend into (an ignored folder, a nested
// repository) with a trailing "/".
std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

int status_rank(char letter) {
  switch (letter) {
    case 'U':
      return 0;
    case 'D':
      return 1;
    case 'M':
    case 'T':
      return 2;
    case 'R':
      return 3;
    case 'C':
      return 4;
    case 'A':
      return 5;
    case '?':
      return 6;
    default:
      return 9;
  }
}

namespace {

// The status reader keeps a letter as one whole character, which need not be
// one byte: it is carried as text, never cut.
int letter_rank(std::string_view letter) { return letter.size() == 1 ? status_rank(letter[0]) : 9; }

struct Listed {
  std::string_view path;
  bool is_dir = false;
  std::string_view letter;  // status entries only
};

bool by_path(const Listed& a, const Listed& b) { return a.path < b.path; }

// Sorts by path, keeping the first of equal paths first; in the usual case
// (git's own order) this is only a check. Ties are broken by the listed
// position rather than with std::stable_sort, whose temporary buffer
// libstdc++ 12 takes through a call newer compilers reject as deprecated.
void sort_by_path(std::vector<Listed>& items) {
  if (std::is_sorted(items.begin(), items.end(), by_path)) return;
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return items[a].path < items[b].path || (items[a].path == items[b].path && a < b);
  });
  std::vector<Listed> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(items[i]);
  items = std::move(sorted);
}

// The entries of one NUL-separated listing in path order. Git prints each
// listing sorted by bytes, so it is read in place; one out of order (a
// dropped trailing "/" moves an entry) is copied and sorted.
class Source {
 public:
  Source(std::string_view listing, bool folders_marked) : listing_(listing), marked_(folders_marked) {
    bool sorted = true;
    std::optional<std::string_view> last;
    for_each_nul_token(listing, [&](std::string_view token) {
      Listed item = entry(token);
      if (item.path.empty()) return;
      if (last && item.path < *last) sorted = false;
      last = item.path;
    });
    if (!sorted) {
      copied_ = true;
      for_each_nul_token(listing, [&](std::string_view token) {
        if (Listed item = entry(token); !item.path.empty()) items_.push_back(item);
      });
      sort_by_path(items_);
    }
    advance();
  }
  explicit Source(std::vector<Listed> items) : items_(std::move(items)), copied_(true) { advance(); }

  bool done() const { return done_; }
  const Listed& head() const { return head_; }

  void advance() {
    if (copied_) {
      done_ = next_ >= items_.size();
      if (!done_) head_ = items_[next_++];
      return;
    }
    while (pos_ < listing_.size()) {
      std::size_t end = listing_.find('\0', pos_);
      if (end == std::string_view::npos) end = listing_.size();
      std::string_view token = listing_.substr(pos_, end - pos_);
      pos_ = end + 1;
      if (token.empty()) continue;
      head_ = entry(token);
      if (!head_.path.empty()) return;
    }
    done_ = true;
  }

 private:
  Listed entry(std::string_view token) const {
    std::string_view bare = marked_ ? without_trailing_slashes(token) : token;
    return {bare, marked_ && bare.size() != token.size(), {}};
  }

  std::string_view listing_;
  std::size_t pos_ = 0;
  bool marked_ = false;
  std::vector<Listed> items_;
  std::size_t next_ = 0;
  bool copied_ = false;
  bool done_ = false;
  Listed head_;
};

// One entry per path with its lowest-ranked letter (the first on a tie).
std::vector<Listed> status_letters(const StatusResult& status) {
  std::vector<Listed> items;
  auto enter = [&](const std::vector<FileEntry>& entries, std::string_view fixed) {
    for (const auto& e : entries) {
      std::string_view path = without_trailing_slashes(e.path);
      std::string_view letter = !fixed.empty()     ? fixed
                                : e.status.empty() ? std::string_view("M")
                                                   : first_character(e.status);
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

void for_each_tree_file(std::string_view tracked, std::string_view untracked, std::string_view ignored,
                        const StatusResult& status, const std::function<void(const TreeFileView&)>& each) {
  // Sources in order of precedence: a path takes its kind from the first
  // source that lists it, and its letter from the status unless ignored.
  enum { kTracked, kUntracked, kStatus, kIgnored, kSources };
  std::array<Source, kSources> sources{Source(tracked, false), Source(untracked, true), Source(status_letters(status)),
                                       Source(ignored, true)};
  for (;;) {
    int first = -1;
    for (int s = 0; s < kSources; ++s)
      if (!sources[s].done() && (first < 0 || sources[s].head().path < sources[first].head().path)) first = s;
    if (first < 0) break;
    const Listed winner = sources[first].head();
    std::string_view letter = "clean";
    if (first != kIgnored && !sources[kStatus].done() && sources[kStatus].head().path == winner.path)
      letter = sources[kStatus].head().letter;
    each({winner.path, letter, first == kIgnored, winner.is_dir});
    for (auto& source : sources)
      while (!source.done() && source.head().path == winner.path) source.advance();
  }
}

std::vector<TreeFile> merge_tree_files(std::string_view tracked, std::string_view untracked, std::string_view ignored,
                                       const StatusResult& status) {
  std::vector<TreeFile> files;
  for_each_tree_file(tracked, untracked, ignored, status, [&](const TreeFileView& f) {
    files.push_back({std::string(f.path), std::string(f.status), f.ignored, f.is_dir});
  });
  return files;
}

std::string merge_tree_files_json(std::string_view tracked, std::string_view untracked, std::string_view ignored,
                                  const StatusResult& status) {
  // Room for every path and its record; pages never written cost nothing.
  std::size_t listed = std::count(tracked.begin(), tracked.end(), '\0') +
                       std::count(untracked.begin(), untracked.end(), '\0') +
                       std::count(ignored.begin(), ignored.end(), '\0') + status.staged.size() +
                       status.unstaged.size() + status.untracked.size() + status.conflicts.size() + 1;
  JsonWriter w(tracked.size() + untracked.size() + ignored.size() + 96 * listed);
  w.begin_array();
  for_each_tree_file(tracked, untracked, ignored, status, [&](const TreeFileView& f) { write_value(w, f); });
  w.end_array();
  return w.take();
}

namespace {

struct TreeListings {
  std::string tracked, untracked, ignored;
  StatusResult status;
};

// The four reads are independent queries: run them at once, so the listing
// takes as long as its slowest read rather than the sum of all four.
GitResult<TreeListings> read_listings(const std::string& repo_path) {
  auto list = [&repo_path](std::vector<std::string> args) {
    return std::async(std::launch::async, [&repo_path, args = std::move(args)] {
      return run_git_stdout(repo_path, args, GitAccess::read);
    });
  };
  auto untracked = list({"ls-files", "--others", "--exclude-standard", "-z"});
  auto ignored =
      list({"ls-files", "--others", "--ignored", "--exclude-standard", "--directory", "--no-empty-directory", "-z"});
  auto status_run = std::async(std::launch::async, [&repo_path] { return read_status(repo_path); });
  // Listings read from a folder inside the work tree name paths against
  // it, while the file commands take them against the top: refused. The
  // top is known after the first read, so this is mostly no git run.
  auto top = std::async(std::launch::async, [&repo_path] { return work_tree_top(repo_path); });
  auto tracked = run_git_stdout(repo_path, {"ls-files", "-z"}, GitAccess::read);
  auto untracked_out = untracked.get();
  auto ignored_out = ignored.get();
  auto status = status_run.get();
  auto top_out = top.get();
  // Failures in the order the reads are listed; a failed ignored listing
  // only leaves the ignored entries out.
  if (!tracked) return fail(std::move(tracked.error()));
  if (!top_out) return fail(std::move(top_out.error()));
  if (!untracked_out) return fail(std::move(untracked_out.error()));
  if (!status) return fail(std::move(status.error()));
  return TreeListings{std::move(*tracked), std::move(*untracked_out),
                      ignored_out ? std::move(*ignored_out) : std::string(), std::move(*status)};
}

}  // namespace

GitResult<std::vector<TreeFile>> read_tree_files(const std::string& repo_path) {
  auto l = read_listings(repo_path);
  if (!l) return fail(std::move(l.error()));
  return merge_tree_files(l->tracked, l->untracked, l->ignored, l->status);
}

GitResult<std::string> read_tree_files_json(const std::string& repo_path) {
  auto l = read_listings(repo_path);
  if (!l) return fail(std::move(l.error()));
  return merge_tree_files_json(l->tracked, l->untracked, l->ignored, l->status);
}

}  // namespace bw
