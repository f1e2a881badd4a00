// The last log answers per repository, given again while nothing that
// decides git's answer has changed. A log in date order of a history without
// a commit-graph file walks all of it before it prints, so a refresh that
// runs it again after a stage waits a second or more for the same answer.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/git/log.hpp"

namespace bw {

// What decides a log read's answer besides the objects, which never change:
// every HEAD and ref, the shallow boundary, grafts, the configuration and
// what git finds it by, the git program, and the packs (their object count
// sets the abbreviation length). Loose objects are apart: a new one can only
// lengthen an abbreviation, which the cache works out itself.
struct LogState {
  std::string material;            // compared whole
  std::vector<std::string> loose;  // full hex ids of the loose objects, sorted

  bool operator==(const LogState&) const = default;
};

// The state of the repository whose work tree top is `repo_path`, read from
// its files alone (one git run more only when a configuration file includes
// others). Nothing when it cannot be read soundly that way: a folder that is
// not a top, objects borrowed from another repository, an unreadable file.
// Such reads always run git.
std::optional<LogState> read_log_state(const std::string& repo_path);

// Lengthens each commit's abbreviation as git does now that the `added`
// objects (full hex ids, sorted) exist beside those it saw: to one character
// past the longest prefix it shares with any of them. False when an
// abbreviation is not the start of its own hash.
bool lengthen_abbreviations(std::vector<Commit>& commits, const std::vector<std::string>& added);

// Bounded (a few reads per repository, a few repositories) and safe to use
// from several threads at once.
class LogCache {
 public:
  // The answer kept for the same repository, limit and scope under the same
  // state; abbreviations lengthened for loose objects added since. Nothing
  // when the state moved in any other way, a loose object went away, or no
  // answer is kept.
  std::optional<std::vector<Commit>> find(const std::string& repo_path, std::uint32_t limit, bool all_branches,
                                          const LogState& now);
  void store(const std::string& repo_path, std::uint32_t limit, bool all_branches, LogState state,
             std::vector<Commit> commits);

  static constexpr std::size_t kPerRepository = 3;
  static constexpr std::size_t kEntries = 12;

 private:
  struct Entry {
    std::string repo_path;
    std::uint32_t limit = 0;
    bool all_branches = false;
    LogState state;
    std::shared_ptr<const std::vector<Commit>> commits;
  };

  std::list<Entry>::iterator locate(const std::string& repo_path, std::uint32_t limit, bool all_branches);

  std::mutex mutex_;
  std::list<Entry> entries_;  // the most recently used first
};

// The cache behind get_log, one for the whole process.
LogCache& shared_log_cache();

}  // namespace bw
