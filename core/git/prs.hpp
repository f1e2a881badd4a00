// Pull requests through gh: the list, one pull request's details and its
// diff split per file.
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

struct PullRequest {
  std::int64_t number = 0;
  std::string title;
  std::string author;
  std::string head;
  std::string base;
  std::string state;
  bool is_draft = false;
  std::optional<std::string> review_decision;
  std::optional<std::string> checks;  // "pass", "fail", "pending"; none without checks

  bool operator==(const PullRequest&) const = default;
};

template <class V>
void visit_fields(const PullRequest& p, V&& field) {
  field("number", p.number);
  field("title", p.title);
  field("author", p.author);
  field("head", p.head);
  field("base", p.base);
  field("state", p.state);
  field("is_draft", p.is_draft);
  field("review_decision", p.review_decision);
  field("checks", p.checks);
}

struct PrCheck {
  std::string name;
  std::string status;  // "pass", "fail", "pending" or "skip"
  std::string url;

  bool operator==(const PrCheck&) const = default;
};

template <class V>
void visit_fields(const PrCheck& c, V&& field) {
  field("name", c.name);
  field("status", c.status);
  field("url", c.url);
}

struct PrComment {
  std::string author;
  std::string body;
  std::string created_at;

  bool operator==(const PrComment&) const = default;
};

template <class V>
void visit_fields(const PrComment& c, V&& field) {
  field("author", c.author);
  field("body", c.body);
  field("created_at", c.created_at);
}

struct PrReview {
  std::string author;
  std::string state;
  std::string body;

  bool operator==(const PrReview&) const = default;
};

template <class V>
void visit_fields(const PrReview& r, V&& field) {
  field("author", r.author);
  field("state", r.state);
  field("body", r.body);
}

struct PrDetail {
  std::int64_t number = 0;
  std::string title;
  std::string body;
  std::string author;
  std::string head;
  std::string head_oid;  // the head commit's hash, which a merge must still find there
  std::string base;
  std::string state;
  std::optional<std::string> review_decision;
  std::optional<std::string> mergeable;
  std::optional<std::string> merge_state_status;
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  std::int64_t commits = 0;
  std::string url;
  std::optional<std::string> checks;
  std::vector<PrCheck> checks_list;
  std::int64_t checks_pass = 0;
  std::int64_t checks_fail = 0;
  std::int64_t checks_pending = 0;
  std::vector<std::string> review_requests;
  std::vector<PrComment> comments;
  std::vector<PrReview> reviews;

  bool operator==(const PrDetail&) const = default;
};

template <class V>
void visit_fields(const PrDetail& d, V&& field) {
  field("number", d.number);
  field("title", d.title);
  field("body", d.body);
  field("author", d.author);
  field("head", d.head);
  field("head_oid", d.head_oid);
  field("base", d.base);
  field("state", d.state);
  field("review_decision", d.review_decision);
  field("mergeable", d.mergeable);
  field("merge_state_status", d.merge_state_status);
  field("additions", d.additions);
  field("deletions", d.deletions);
  field("commits", d.commits);
  field("url", d.url);
  field("checks", d.checks);
  field("checks_list", d.checks_list);
  field("checks_pass", d.checks_pass);
  field("checks_fail", d.checks_fail);
  field("checks_pending", d.checks_pending);
  field("review_requests", d.review_requests);
  field("comments", d.comments);
  field("reviews", d.reviews);
}

struct PrFile {
  std::string path;
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  std::string patch;  // this file's part of the diff, lines ended by "\n"

  bool operator==(const PrFile&) const = default;
};

template <class V>
void visit_fields(const PrFile& f, V&& field) {
  field("path", f.path);
  field("additions", f.additions);
  field("deletions", f.deletions);
  field("patch", f.patch);
}

inline constexpr std::string_view kPrListFields =
    "number,title,author,headRefName,baseRefName,state,isDraft,reviewDecision,statusCheckRollup";
inline constexpr std::string_view kPrViewFields =
    "number,title,body,author,headRefName,headRefOid,baseRefName,state,isDraft,reviewDecision,mergeable,"
    "mergeStateStatus,additions,deletions,commits,comments,reviews,reviewRequests,statusCheckRollup,url";

// The readers of gh's JSON: an unexpected shape gives defaults, never a failure.
std::vector<PrCheck> checks_from_rollup(const nlohmann::json& rollup);
std::optional<std::string> checks_summary(const std::vector<PrCheck>& checks);
std::vector<PullRequest> read_pull_requests(const nlohmann::json& value);
// The same list read from gh's text (valid UTF-8) in one pass; none for a
// text that is not a plain JSON list, which read_pull_requests then reads.
std::optional<std::vector<PullRequest>> scan_pull_requests(std::string_view text);
PrDetail read_pr_detail(const nlohmann::json& value, std::int64_t asked);

// Splits `gh pr diff` output into one entry per file.
std::vector<PrFile> read_pr_files(std::string_view diff);

// Undoes git's C-style quoting of a path ("\"a\\tb\"" gives "a<TAB>b");
// a text that is not quoted comes back as it stands.
std::string unquote_c_path(std::string_view text);

// The flag of a review action ("approve" gives "--approve", likewise
// "request-changes" and "comment", compared exactly); empty for any other.
std::string_view review_action_flag(std::string_view action);
// "--squash", "--rebase", and "--merge" for any other method, "" included.
std::string_view merge_method_flag(std::string_view method);
// The new pull request's address in `gh pr create` output: its last line
// once the surrounding white space is trimmed; empty for a blank output.
std::string created_pr_address(std::string_view output);

GitResult<std::vector<PullRequest>> list_pull_requests(const std::string& repo_path);
GitResult<PrDetail> view_pull_request(const std::string& repo_path, std::int64_t number);
GitResult<std::vector<PrFile>> pull_request_files(const std::string& repo_path, std::int64_t number);

// The changing commands: each runs gh once in the repository. Texts go to gh
// as received, one argument each; one holding a NUL is refused, by name.
// Opens a pull request from the current branch into `base`; answers its
// address. Refused before gh runs on a detached HEAD or a base that is no
// branch here or on a remote.
GitResult<std::string> open_pull_request(const std::string& repo_path, const std::string& title,
                                         const std::string& body, const std::string& base);
// A review; `body` goes along unless it is blank. An unknown action is
// refused before gh runs.
GitResult<void> send_pr_review(const std::string& repo_path, std::int64_t number, const std::string& action,
                               const std::string& body);
GitResult<void> add_pr_comment(const std::string& repo_path, std::int64_t number, const std::string& body);
// Merges only while the head is still `head_oid`, the commit the user saw;
// a head moved since is the failure "head_moved". A value that is not a
// commit hash is refused before gh runs.
GitResult<void> merge_pull_request(const std::string& repo_path, std::int64_t number, const std::string& method,
                                   const std::string& head_oid);
// The reviewer text as typed ("a,b" names two, "org/team" a team); a blank
// one is refused.
GitResult<void> add_pr_reviewer(const std::string& repo_path, std::int64_t number, const std::string& reviewer);
GitResult<void> remove_pr_reviewer(const std::string& repo_path, std::int64_t number, const std::string& reviewer);

}  // namespace bw
