// Local and remote-tracking branches, and how far HEAD is from its upstream.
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

struct BranchInfo {
  std::string name;
  std::string oid;
  std::optional<std::string> upstream;
  std::optional<std::string> track;
  bool is_remote = false;
  std::int64_t committed = 0;

  bool operator==(const BranchInfo&) const = default;
};

struct AheadBehind {
  std::int64_t ahead = 0;
  std::int64_t behind = 0;
  bool has_upstream = false;

  bool operator==(const AheadBehind&) const = default;
};

template <class V>
void visit_fields(const BranchInfo& b, V&& field) {
  field("name", b.name);
  field("oid", b.oid);
  field("upstream", b.upstream);
  field("track", b.track);
  field("is_remote", b.is_remote);
  field("committed", b.committed);
}

template <class V>
void visit_fields(const AheadBehind& c, V&& field) {
  field("ahead", c.ahead);
  field("behind", c.behind);
  field("has_upstream", c.has_upstream);
}

// The for-each-ref format read by parse_branches: six tab-separated fields.
extern const std::string kBranchFormat;

// Reads for-each-ref output written with kBranchFormat; lines that do not
// fit are skipped.
std::vector<BranchInfo> parse_branches(std::string_view text);

// "BEHIND AHEAD" of `rev-list --left-right --count UPSTREAM...HEAD`.
AheadBehind parse_left_right_counts(std::string_view text);

GitResult<std::vector<BranchInfo>> read_branches(const std::string& repo_path);
GitResult<AheadBehind> read_ahead_behind(const std::string& repo_path);

}  // namespace bw
