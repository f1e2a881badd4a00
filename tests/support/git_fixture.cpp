/*
 * Gives tests throwaway folders and real git repositories that do not depend on the machine's git
 * settings. A TempRepo isolates the environment before its first git run, and its helpers reach
 * git through git_raw; git() adds the check of the exit code. A git failure is recorded as a test
 * failure and the test goes on, while a folder or file that cannot be written throws.
 */
#include "tests/support/git_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace bw::test {

namespace fs = std::filesystem;

void isolate_git_environment() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static, so the home folder lasts until the process ends; the variables set below keep
    // pointing into it.
    static TempDir home;
    const std::string config = home / ".gitconfig";
    write_file(config, "[init]\n\tdefaultBranch = main\n[advice]\n\tdetachedHead = false\n");
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("GIT_CONFIG_GLOBAL", config.c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("GIT_AUTHOR_NAME", "Ada Tester", 1);
    setenv("GIT_AUTHOR_EMAIL", "ada@example.com", 1);
    setenv("GIT_COMMITTER_NAME", "Ada Tester", 1);
    setenv("GIT_COMMITTER_EMAIL", "ada@example.com", 1);
    // With names and dates fixed, the same tree, parent and message give the same commit hash in
    // every run.
    setenv("GIT_AUTHOR_DATE", "2024-01-02T03:04:05Z", 1);
    setenv("GIT_COMMITTER_DATE", "2024-01-02T03:04:05Z", 1);
    // Inherited from a surrounding git run, such as a hook, these would send commands to another
    // repository or index than the one in the working folder.
    unsetenv("GIT_DIR");
    unsetenv("GIT_WORK_TREE");
    unsetenv("GIT_INDEX_FILE");
  });
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "brimwater-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // is_directory follows links, so without the second test a link to a folder would change
    // permissions outside this tree. The iterator enters a folder only on the next increment,
    // which is why the permissions are widened first.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("could not write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<std::string, std::string> tree_snapshot(const std::string& folder) {
  std::map<std::string, std::string> seen;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    // Names keep their leading slash: "/tmp/w/a.txt" under "/tmp/w" becomes "/a.txt". `folder`
    // must therefore come without a trailing slash, or the test for "/.git/" no longer matches.
    std::string name = e.path().string().substr(folder.size());
    if (name.starts_with("/.git/")) continue;
    // Asked before is_directory, which would report a link to a folder as a folder.
    if (e.is_symlink())
      seen[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_directory())
      seen[name] = "<folder>";
    else
      seen[name] = read_file(e.path());
  }
  return seen;
}

TempRepo::TempRepo(bool bare) {
  isolate_git_environment();
  std::vector<std::string> args{"init", "-q", "-b", "main"};
  if (bare) args.push_back("--bare");
  git(args);
}

GitOutput TempRepo::git_raw(const std::vector<std::string>& args) const {
  auto out = run_git_raw(path(), args, GitAccess::change);
  if (!out) {
    ADD_FAILURE() << "git could not run: " << git_error_message(out.error());
    return {};
  }
  return *out;
}

std::string TempRepo::git(const std::vector<std::string>& args) const {
  GitOutput out = git_raw(args);
  if (out.code != 0) {
    std::string line;
    for (const auto& a : args) line += " " + a;
    ADD_FAILURE() << "git" << line << " exited " << out.code << ": " << out.stderr_text;
  }
  return out.stdout_text;
}

void TempRepo::write(const std::string& relative, const std::string& content) const {
  write_file(dir_ / relative, content);
}

std::string TempRepo::commit_file(const std::string& relative, const std::string& content,
                                  const std::string& message) const {
  write(relative, content);
  git({"add", "--", relative});
  git({"commit", "-q", "-m", message});
  std::string head = git({"rev-parse", "HEAD"});
  if (!head.empty() && head.back() == '\n') head.pop_back();
  return head;
}

// Needs a repository with no "other" branch yet. `ours` and `theirs` must differ from each other
// and from "base\n", or a commit has nothing to record or the merge does not conflict. The merge
// goes through git_raw because a nonzero exit is the expected result here.
int TempRepo::merge_conflict(const std::string& relative, const std::string& ours, const std::string& theirs) const {
  commit_file(relative, "base\n", "base");
  git({"checkout", "-q", "-b", "other"});
  commit_file(relative, theirs, "other");
  git({"checkout", "-q", "main"});
  commit_file(relative, ours, "mine");
  return git_raw({"merge", "-q", "other"}).code;
}

}  // namespace bw::test
