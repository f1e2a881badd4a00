// Working-tree status: one `git status --porcelain=v2 -z` run, parsed in one
// pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

// One changed path; also the record of a commit's changed paths.
struct FileEntry {
  std::string path;
  std::string status;  // one letter, "?" for untracked
  std::optional<std::string> orig_path;

  bool operator==(const FileEntry&) const = default;
};

struct StatusResult {
  std::optional<std::string> branch;
  std::optional<std::string> upstream;
  std::optional<std::string> oid;
  std::int64_t ahead = 0;
  std::int64_t behind = 0;
  bool detached = false;
  std::vector<FileEntry> staged;
  std::vector<FileEntry> unstaged;
  std::vector<FileEntry> untracked;
  std::vector<FileEntry> conflicts;
};

template <class V>
void visit_fields(const FileEntry& f, V&& field) {
  field("path", f.path);
  field("status", f.status);
  field("orig_path", f.orig_path);
}

template <class V>
void visit_fields(const StatusResult& s, V&& field) {
  field("branch", s.branch);
  field("upstream", s.upstream);
  field("oid", s.oid);
  field("ahead", s.ahead);
  field("behind", s.behind);
  field("detached", s.detached);
  field("staged", s.staged);
  field("unstaged", s.unstaged);
  field("untracked", s.untracked);
  field("conflicts", s.conflicts);
}

// The JSON text of a list of changed paths, written in one pass.
std::string encode_json(const std::vector<FileEntry>& files);

// Splits an XY code into a staged and an unstaged entry ("." means unchanged).
void push_status_entry(StatusResult& status, std::string_view xy, std::string_view path,
                       std::optional<std::string_view> orig_path);

// Parses the NUL-separated porcelain v2 output. Unknown or malformed records
// are skipped; nothing fails.
StatusResult parse_status(std::string_view output);

GitResult<StatusResult> read_status(const std::string& repo_path);

}  // namespace bw
