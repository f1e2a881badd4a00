// Commit history: the log records, their parser and the three log commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"
#include "core/git/text.hpp"

namespace bw {

enum class RefKind : std::uint8_t { head, tag, remote, local };

// One name shown beside a commit.
struct CommitRef {
  std::string name;
  RefKind kind = RefKind::local;

  bool operator==(const CommitRef&) const = default;
};

struct Commit {
  std::string hash;
  std::string short_hash;  // "short" in JSON
  std::vector<std::string> parents;
  std::string author_name;
  std::string author_email;
  std::int64_t author_time = 0;
  std::string subject;
  std::string body;
  std::vector<CommitRef> refs;
};

std::string_view ref_kind_name(RefKind kind);
template <class V>
void visit_fields(const CommitRef& r, V&& field) {
  field("name", r.name);
  field("kind", ref_kind_name(r.kind));
}

template <class V>
void visit_fields(const Commit& c, V&& field) {
  field("hash", c.hash);
  field("short", c.short_hash);
  field("parents", c.parents);
  field("author_name", c.author_name);
  field("author_email", c.author_email);
  field("author_time", c.author_time);
  field("subject", c.subject);
  field("body", c.body);
  field("refs", c.refs);
}

// The JSON text of a log, written in one pass.
std::string encode_json(const std::vector<Commit>& commits);

// The format argument shared by the log commands: nine fields per commit,
// each ended by a NUL.
extern const std::string kLogFormat;

// Reads `git log` output written with kLogFormat. Records it cannot read are
// skipped; it never fails.
std::vector<Commit> parse_log(std::string_view text);

// The decoration field (%D) as names with their kinds.
std::vector<CommitRef> parse_decorations(std::string_view field);

class LogCache;

// HEAD's history (or every ref's), newest first in date order. Empty while
// HEAD has no commit yet. A read whose state has not changed since the last
// one (log_cache.hpp) answers that one without running git.
GitResult<std::vector<Commit>> get_log(const std::string& repo_path, std::uint32_t limit, bool all_branches);
// The same through a cache of one's own (tests).
GitResult<std::vector<Commit>> get_log_with_cache(const std::string& repo_path, std::uint32_t limit, bool all_branches,
                                                  LogCache& cache);

// The commits that touched one path, following renames.
GitResult<std::vector<Commit>> file_log(const std::string& repo_path, const std::string& path, std::uint32_t limit);

// Full hashes of HEAD's commits its upstream lacks; empty whenever git cannot
// tell (no upstream, detached or unborn HEAD).
GitResult<std::vector<std::string>> unpushed_commits(const std::string& repo_path);

}  // namespace bw
