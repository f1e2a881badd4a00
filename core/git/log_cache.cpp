#include "core/git/log_cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "core/git/fs.hpp"
#include "core/git/process.hpp"
#include "core/git/runner.hpp"
#include "core/git/unique_fd.hpp"

namespace bw {

namespace {

// Variables that change which configuration git reads, how it finds the
// repository, or which git runs. The runner clears those that point git
// elsewhere; these pass through to it.
constexpr const char* kVariables[] = {
    "PATH",
    "HOME",
    "XDG_CONFIG_HOME",
    "GIT_CONFIG_GLOBAL",
    "GIT_CONFIG_SYSTEM",
    "GIT_CONFIG_NOSYSTEM",
    "GIT_CEILING_DIRECTORIES",
    "GIT_DISCOVERY_ACROSS_FILESYSTEM",
    "GIT_EXEC_PATH",
    "GIT_REF_PARANOIA",
    "GIT_DEFAULT_HASH",
};

bool is_absent(int error) { return error == ENOENT || error == ENOTDIR; }

bool is_lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string stat_text(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

enum class Got { text, absent, other, failed };

// Reads a regular file whole; anything else is not read (a FIFO would never
// end).
Got read_file(const std::string& path, std::string& out) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return is_absent(errno) ? Got::absent : Got::failed;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Got::failed;
  if (!S_ISREG(st.st_mode)) return Got::other;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return Got::text;
    } else if (errno != EINTR) {
      return Got::failed;
    }
  }
}

// Collects the state; `ok` turns false on anything that cannot be read as
// git would read it.
class Reader {
 public:
  bool ok = true;
  std::string material;

  // Each item with its length first, so no two states spell the same text.
  void add(std::string_view label, std::string_view value) {
    material += label;
    material += '\0';
    material += std::to_string(value.size());
    material += '\0';
    material += value;
  }

  // The bytes of a file as git reads it, through links.
  void file(std::string_view label, const std::string& path) {
    std::string bytes;
    switch (read_file(path, bytes)) {
      case Got::text:
        return add(label, "=" + bytes);
      case Got::absent:
        return add(label, "-");
      case Got::other:
        return add(label, "not a file");
      case Got::failed:
        ok = false;
        return;
    }
  }

  // A ref, HEAD included, or a folder of them. A link is read both as its
  // target's name (git takes "refs/..." there for a symbolic ref) and
  // through (git reads any other link's file, and walks a linked folder).
  void ref(std::string_view label, const std::string& path, int depth = 0) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (is_absent(errno)) return add(label, "-");
      ok = false;
      return;
    }
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      if (n < 0) {
        ok = false;
        return;
      }
      add(label, "link " + std::string(target, static_cast<std::size_t>(n)));
      if (::stat(path.c_str(), &st) != 0) {
        if (is_absent(errno)) return add(label, "dangling");
        ok = false;
        return;
      }
    }
    if (S_ISDIR(st.st_mode)) {
      // Links may lead in a circle.
      if (depth > 64) {
        ok = false;
        return;
      }
      std::string prefix(label);
      prefix += '/';
      for (const auto& name : list(path)) ref(prefix + name, path + "/" + name, depth + 1);
      return;
    }
    file(label, path);
  }

  // The sorted names in a folder; empty for a folder that is not there.
  std::vector<std::string> list(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
      if (!is_absent(errno)) ok = false;
      return names;
    }
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) ok = false;
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  void stat_of(std::string_view label, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (is_absent(errno)) return add(label, "-");
      ok = false;
      return;
    }
    add(label, stat_text(st));
  }

  void owner_of(std::string_view label, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      ok = false;
      return;
    }
    add(label, std::to_string(st.st_uid));
  }
};

// The repository folder and the common folder of the work tree whose top is
// `top`, as git finds them from there (the one reader of ".git").
bool locate_folders(Reader& reader, const std::string& top, std::string& git_dir, std::string& common_dir) {
  UniqueFd folder(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  GitFolders found;
  if (!folder || read_dot_git(folder.get(), top, &found) != DotGit::repository) return false;
  git_dir = std::move(found.git_dir);
  common_dir = std::move(found.common_dir);
  reader.add("git dir", git_dir);
  reader.add("common dir", common_dir);
  return true;
}

void read_configuration(Reader& reader, const std::string& top, const std::string& git_dir,
                        const std::string& common_dir) {
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    reader.add(name, value ? "=" + std::string(value) : std::string("-"));
  }
  const std::string git = find_program("git");
  reader.add("git", git);
  if (!git.empty()) reader.stat_of("git program", git);

  // Every file git may read its configuration from, read or not; a file
  // that includes others makes git itself say what it reads.
  const std::size_t from = reader.material.size();
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  reader.file("system config", "/etc/gitconfig");
  if (!env("GIT_CONFIG_SYSTEM").empty()) reader.file("named system config", env("GIT_CONFIG_SYSTEM"));
  if (!env("GIT_CONFIG_GLOBAL").empty()) reader.file("named global config", env("GIT_CONFIG_GLOBAL"));
  if (!env("XDG_CONFIG_HOME").empty()) reader.file("xdg config", env("XDG_CONFIG_HOME") + "/git/config");
  if (!env("HOME").empty()) {
    reader.file("home xdg config", env("HOME") + "/.config/git/config");
    reader.file("home config", env("HOME") + "/.gitconfig");
  }
  reader.file("config", common_dir + "/config");
  reader.file("worktree config", git_dir + "/config.worktree");
  reader.file("main worktree config", common_dir + "/config.worktree");
  std::string texts = reader.material.substr(from);
  std::transform(texts.begin(), texts.end(), texts.begin(), [](unsigned char c) { return std::tolower(c); });
  if (texts.find("include") != std::string::npos) {
    auto out = run_git_raw(top, {"config", "--list", "--show-origin", "-z"}, GitAccess::read);
    if (!out || out->code != 0) {
      reader.ok = false;
      return;
    }
    reader.add("effective config", out->stdout_text);
  }
}

void read_refs(Reader& reader, const std::string& git_dir, const std::string& common_dir) {
  reader.ref("HEAD", git_dir + "/HEAD");
  reader.ref("refs", common_dir + "/refs");
  reader.file("packed-refs", common_dir + "/packed-refs");
  if (git_dir != common_dir) {
    // A linked work tree's own refs (bisect, worktree, rewritten).
    reader.ref("worktree refs", git_dir + "/refs");
    reader.ref("main HEAD", common_dir + "/HEAD");
  }
  // "--all" takes every work tree's HEAD.
  for (const auto& id : reader.list(common_dir + "/worktrees"))
    reader.ref("worktree HEAD " + id, common_dir + "/worktrees/" + id + "/HEAD");
  for (const std::string& dir : {common_dir, git_dir}) {
    reader.file("shallow", dir + "/shallow");
    reader.file("grafts", dir + "/info/grafts");
  }
}

void read_objects(Reader& reader, const std::string& common_dir, std::vector<std::string>& loose) {
  const std::string objects = common_dir + "/objects";
  // Objects of another repository come and go with it: not followed.
  struct stat st {};
  if (::stat((objects + "/info/alternates").c_str(), &st) == 0 || !is_absent(errno)) {
    reader.ok = false;
    return;
  }
  for (const auto& name : reader.list(objects + "/pack")) {
    if (name.ends_with(".idx") || name.ends_with(".pack")) reader.add("pack", name);
    if (name == "multi-pack-index") reader.stat_of("multi-pack-index", objects + "/pack/" + name);
  }
  reader.stat_of("commit-graph", objects + "/info/commit-graph");
  for (const auto& name : reader.list(objects + "/info/commit-graphs"))
    reader.stat_of("commit-graphs/" + name, objects + "/info/commit-graphs/" + name);

  for (const auto& dir : reader.list(objects)) {
    if (dir.size() != 2 || !is_lower_hex(dir)) continue;
    // The rest of a SHA-1 or a SHA-256 id.
    for (const auto& name : reader.list(objects + "/" + dir))
      if ((name.size() == 38 || name.size() == 62) && is_lower_hex(name)) loose.push_back(dir + name);
  }
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

std::optional<LogState> read_log_state(const std::string& repo_path) {
  if (repo_path.empty() || repo_path.front() != '/') return std::nullopt;
  Reader reader;
  std::string git_dir, common_dir;
  if (!locate_folders(reader, repo_path, git_dir, common_dir)) return std::nullopt;
  // git refuses a repository another user owns (safe.directory).
  reader.owner_of("top owner", repo_path);
  reader.owner_of("git dir owner", git_dir);
  reader.owner_of("common dir owner", common_dir);
  LogState state;
  read_refs(reader, git_dir, common_dir);
  read_objects(reader, common_dir, state.loose);
  if (reader.ok) read_configuration(reader, repo_path, git_dir, common_dir);
  if (!reader.ok) return std::nullopt;
  state.material = std::move(reader.material);
  return state;
}

bool lengthen_abbreviations(std::vector<Commit>& commits, const std::vector<std::string>& added) {
  // git extends an abbreviation past a prefix shared with another object
  // only while the shared part is shorter than 32 characters.
  constexpr std::size_t kLongestShared = 32;
  for (auto& c : commits) {
    if (!c.hash.starts_with(c.short_hash) || c.short_hash.empty()) return false;
    std::size_t length = c.short_hash.size();
    if (length >= c.hash.size()) continue;
    // The objects that share the current abbreviation sit together around
    // the hash's place in the sorted list.
    std::string_view prefix = std::string_view(c.hash).substr(0, length);
    auto first = std::lower_bound(added.begin(), added.end(), prefix);
    std::size_t longest = length;
    for (auto it = first; it != added.end() && it->starts_with(prefix); ++it) {
      std::size_t shared = common_prefix(*it, c.hash);
      if (shared < kLongestShared && shared + 1 > longest) longest = shared + 1;
    }
    if (longest > length) c.short_hash = c.hash.substr(0, longest);
  }
  return true;
}

std::list<LogCache::Entry>::iterator LogCache::locate(const std::string& repo_path, std::uint32_t limit,
                                                      bool all_branches) {
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.repo_path == repo_path && e.limit == limit && e.all_branches == all_branches;
  });
}

std::optional<std::vector<Commit>> LogCache::find(const std::string& repo_path, std::uint32_t limit, bool all_branches,
                                                  const LogState& now) {
  std::shared_ptr<const std::vector<Commit>> kept;
  std::vector<std::string> added;
  {
    std::lock_guard lock(mutex_);
    auto it = locate(repo_path, limit, all_branches);
    if (it == entries_.end() || it->state.material != now.material) return std::nullopt;
    const auto& before = it->state.loose;
    // An object that went away may shorten an abbreviation: read again.
    if (!std::includes(now.loose.begin(), now.loose.end(), before.begin(), before.end())) return std::nullopt;
    std::set_difference(now.loose.begin(), now.loose.end(), before.begin(), before.end(), std::back_inserter(added));
    entries_.splice(entries_.begin(), entries_, it);
    kept = it->commits;
  }
  std::vector<Commit> commits = *kept;
  if (added.empty()) return commits;
  if (!lengthen_abbreviations(commits, added)) return std::nullopt;
  store(repo_path, limit, all_branches, now, commits);
  return commits;
}

void LogCache::store(const std::string& repo_path, std::uint32_t limit, bool all_branches, LogState state,
                     std::vector<Commit> commits) {
  auto shared = std::make_shared<const std::vector<Commit>>(std::move(commits));
  std::lock_guard lock(mutex_);
  if (auto it = locate(repo_path, limit, all_branches); it != entries_.end()) entries_.erase(it);
  entries_.push_front({repo_path, limit, all_branches, std::move(state), std::move(shared)});
  // The least recently used go first: beyond a few reads of one
  // repository, then beyond a few in all.
  std::size_t same = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->repo_path == repo_path && ++same > kPerRepository) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  while (entries_.size() > kEntries) entries_.pop_back();
}

LogCache& shared_log_cache() {
  static LogCache cache;
  return cache;
}

}  // namespace bw
