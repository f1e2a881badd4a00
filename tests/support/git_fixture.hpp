// Temporary repositories for tests, with git isolated from the machine's and
// the developer's own configuration.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/git/runner.hpp"

namespace bw::test {

// Points HOME, GIT_CONFIG_GLOBAL and the identity variables at fixed test
// values and turns the system configuration off. Safe to call repeatedly.
void isolate_git_environment();

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Writes `content` to `path`, creating parent folders.
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

// Every entry below `folder` with its content, links as their targets and
// nested ".git" folders included (the top's own git files change on reads):
// a change anywhere shows as a difference.
std::map<std::string, std::string> tree_snapshot(const std::string& folder);

// A work tree in a temporary folder, `git init -b main` done.
class TempRepo {
 public:
  explicit TempRepo(bool bare = false);

  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& relative) const { return dir_ / relative; }

  // Runs git in the repository and fails the test when it exits non-zero.
  std::string git(const std::vector<std::string>& args) const;
  // Runs git and returns the raw output, whatever the exit code.
  GitOutput git_raw(const std::vector<std::string>& args) const;

  void write(const std::string& relative, const std::string& content) const;
  // Writes, stages and commits one file; returns the new commit's hash.
  std::string commit_file(const std::string& relative, const std::string& content, const std::string& message) const;
  // Leaves `relative` conflicted: main and a branch "other" change it apart
  // ("base" first), then main merges "other". Returns the merge's exit code.
  int merge_conflict(const std::string& relative, const std::string& ours, const std::string& theirs) const;

 private:
  TempDir dir_;
};

}  // namespace bw::test
