/*
 * Drives gh to list, show, open, review, comment on and merge pull requests and to change their
 * reviewers, and turns its JSON into the structs callers get. Pull request numbers and free texts
 * are checked before gh starts, so bad input comes back as a parse error with nothing changed. The
 * JSON readers are tolerant: a missing key or a value of the wrong type gives a default, so one
 * odd field does not lose the whole answer. Each check is first reduced to one status word, and
 * those words are then reduced to one for the pull request. Opening a pull request also asks git
 * about HEAD and the base branch first.
 */
#include "core/git/prs.hpp"

#include <limits>

#include "core/git/classify.hpp"
#include "core/git/gh.hpp"
#include "core/git/guard.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

using nlohmann::json;

// Points into `value`, so the result lasts only as long as that value stays alive and unchanged. A
// key that holds JSON null still gives a non-null pointer, which is why callers test the type as
// well.
const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::string text_of(const json& value, std::string_view key) {
  const json* v = member(value, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// An empty string counts as absent, just like null or a missing key, so callers have a single
// "nothing" to handle.
std::optional<std::string> optional_text_of(const json& value, std::string_view key) {
  const json* v = member(value, key);
  if (v == nullptr || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
  return v->get<std::string>();
}

// Integers only: 12.0, 1e2 and anything past the signed 64-bit range give
// the default.
std::int64_t integer_of(const json& value, std::string_view key, std::int64_t fallback) {
  const json* v = member(value, key);
  if (v == nullptr) return fallback;
  // The JSON library counts unsigned numbers as integers too, and parses every non-negative
  // integer as unsigned. An ordinary 12 therefore takes the branch below, and only negative
  // numbers from parsed text end here.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    // 9223372036854775807 still fits; 9223372036854775808 would turn negative in the cast, so it
    // gives the fallback.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(n);
  }
  return fallback;
}

bool boolean_of(const json& value, std::string_view key) {
  const json* v = member(value, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// An author that is null or not an object gives an empty name, because the inner lookup finds no
// member in it.
std::string login_of(const json& value, std::string_view key) {
  const json* v = member(value, key);
  return v == nullptr ? std::string() : text_of(*v, "login");
}

// Lets callers loop or take a size without a null test. The reference points into `value` or to
// the shared empty array, so `value` must not be a temporary that ends before the loop does.
const json& array_of(const json& value, std::string_view key) {
  static const json empty = json::array();
  const json* v = member(value, key);
  return v != nullptr && v->is_array() ? *v : empty;
}

// Items come in two shapes, told apart by the presence of "context": one carries a single state,
// the other a status and, once completed, a conclusion.
PrCheck check_from_json(const json& item) {
  PrCheck check;
  if (member(item, "context") != nullptr) {
    check.name = text_of(item, "context");
    check.url = text_of(item, "targetUrl");
    const std::string state = text_of(item, "state");
    // Any other state, a missing one included, counts as a failure, so an unknown result is not
    // shown as passing.
    check.status = state == "SUCCESS" ? "pass" : (state == "PENDING" || state == "EXPECTED") ? "pending" : "fail";
    return check;
  }
  check.name = text_of(item, "name");
  check.url = text_of(item, "detailsUrl");
  // The conclusion means something only after completion, so it is not looked at before. A missing
  // status reads as pending.
  if (text_of(item, "status") != "COMPLETED") {
    check.status = "pending";
    return check;
  }
  const std::string conclusion = text_of(item, "conclusion");
  // A conclusion not named here, such as "CANCELLED" or an empty one, is a failure.
  check.status = (conclusion == "SUCCESS" || conclusion == "NEUTRAL") ? "pass"
                 : conclusion == "SKIPPED"                            ? "skip"
                                                                      : "fail";
  return check;
}

// The first key that holds a string wins, in this order, which covers users (login) as well as
// teams (slug or name). An item with none of them gives nothing, and read_pr_detail leaves it out.
std::optional<std::string> review_request_name(const json& item) {
  for (auto key : {"login", "slug", "name"}) {
    const json* v = member(item, key);
    if (v != nullptr && v->is_string()) return v->get<std::string>();
  }
  return std::nullopt;
}

// The fields a list entry and a detail read alike.
template <class Pr>
void read_heading(const json& item, Pr& pr) {
  pr.title = text_of(item, "title");
  pr.author = login_of(item, "author");
  pr.head = text_of(item, "headRefName");
  pr.base = text_of(item, "baseRefName");
  pr.state = text_of(item, "state");
  pr.review_decision = optional_text_of(item, "reviewDecision");
}

// Gives the number as the text gh takes for an argument. Zero is refused along with the negative
// numbers.
GitResult<std::string> checked_number(std::int64_t number) {
  // gh would read a negative number as a flag.
  if (number < 1) return fail(GitError::parse("invalid pull request number: " + std::to_string(number)));
  return std::to_string(number);
}

// gh could not take it as one argument; refused as search refuses it.
GitResult<void> refuse_nul(const std::string& value, std::string_view what) {
  if (value.find('\0') == std::string::npos) return {};
  return fail(GitError::parse("the " + std::string(what) + " cannot hold a NUL character"));
}

// Accepts full hashes only, in either letter case: 40 hex digits for SHA-1 or 64 for SHA-256. An
// abbreviated hash is refused.
bool is_commit_hash(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

GitResult<void> run_gh_discarding(const std::string& repo_path, const std::vector<std::string>& args) {
  auto out = run_gh(repo_path, args);
  if (!out) return fail(std::move(out.error()));
  return {};
}

GitResult<void> edit_reviewers(const std::string& repo_path, std::int64_t number, std::string_view flag,
                               const std::string& reviewer) {
  // gh would send an empty list and report success having done nothing.
  if (is_blank(reviewer)) return fail(GitError::parse("Name a reviewer: a user name, or a team as org/team."));
  if (auto ok = refuse_nul(reviewer, "reviewer name"); !ok) return ok;
  auto arg = checked_number(number);
  if (!arg) return fail(std::move(arg.error()));
  return run_gh_discarding(repo_path, {"pr", "edit", *arg, std::string(flag), reviewer});
}

// One git run tells both: HEAD's branch (its last line, "HEAD" when
// detached) and the refs that may name `base` among the local and
// remote-tracking branches. A name without pattern characters would match
// everything below it ("main/*"); its last byte as an escaped one-byte class
// ("mai[\\n]") makes it match itself only. A valid branch name holds no "*",
// "?" or "[". The "*" of the remotes' pattern also crosses "/", so
// "origin/team/release" comes back for "release": a remote-tracking ref
// counts only when it is exactly refs/remotes/REMOTE/BASE for a remote
// configured here.
GitResult<void> check_pr_source(const std::string& repo_path, const std::string& base) {
  // Has to come before the pattern is built, which splits off the last byte and so needs a name of
  // at least one.
  if (auto ok = refuse_bad_branch_name(base, "base branch"); !ok) return fail(std::move(ok.error()));
  // The backslash keeps a last byte such as "]" from being read as part of the class syntax. A
  // one-byte name leaves nothing in front: "x" gives "[\x]".
  std::string exact = base.substr(0, base.size() - 1) + "[\\" + base.back() + "]";
  auto probe = run_git_raw(repo_path,
                           {"rev-parse", "--symbolic-full-name", "--branches=" + exact, "--remotes=*/" + exact, "HEAD"},
                           GitAccess::read);
  if (!probe) return fail(std::move(probe.error()));
  // A git that ran but failed still arrives as a result, so the exit code needs its own test after
  // the one for a run that could not be made.
  if (probe->code != 0) {
    if (probe->stderr_text.find("ambiguous argument 'HEAD'") != std::string::npos)
      return fail(GitError::parse("The current branch has no commits yet: commit and push it first."));
    return fail(classify_git_failure(probe->stdout_text, probe->stderr_text, probe->code));
  }
  // These are views, not copies: the probe's output must stay in place until the last comparison
  // below.
  std::vector<std::string_view> lines;
  for_each_record(probe->stdout_text, '\n', [&](std::string_view line) { lines.push_back(line); });
  if (lines.empty() || !lines.back().starts_with("refs/heads/"))
    return fail(GitError::parse("HEAD is detached: switch to the branch to open the pull request from."));
  // HEAD's own line must go before the base is looked for. Left in, it would pass the
  // "refs/heads/" test below and any base would seem to exist.
  lines.pop_back();
  const auto nowhere = [&] {
    return fail(
        GitError::parse("There is no branch \"" + base + "\" here or on a remote to open the pull request into."));
  };
  if (lines.empty()) return nowhere();
  // The pattern matches the base itself only, so one local ref settles it and the second git run
  // is spared.
  for (std::string_view ref : lines)
    if (ref.starts_with("refs/heads/")) return {};
  auto remotes = run_git_stdout(repo_path, {"remote"}, GitAccess::read);
  if (!remotes) return fail(std::move(remotes.error()));
  bool found = false;
  for_each_record(*remotes, '\n', [&](std::string_view remote) {
    // The wanted ref is built from the remote's name instead of cutting the found ref at a "/",
    // since that name may hold one too: remote "team/fork" with base "main" wants
    // "refs/remotes/team/fork/main".
    const std::string want = "refs/remotes/" + std::string(remote) + "/" + base;
    for (std::string_view ref : lines) found = found || ref == want;
  });
  if (!found) return nowhere();
  return {};
}

}  // namespace

// An empty answer stands for an unknown action; send_pr_review turns it into an error before gh
// runs.
std::string_view review_action_flag(std::string_view action) {
  if (action == "approve") return "--approve";
  if (action == "request-changes") return "--request-changes";
  if (action == "comment") return "--comment";
  return {};
}

// Every name other than "squash" and "rebase", an empty one included, means a plain merge, so
// there is no unknown answer for the caller to test.
std::string_view merge_method_flag(std::string_view method) {
  if (method == "squash") return "--squash";
  if (method == "rebase") return "--rebase";
  return "--merge";
}

// Takes the last line, as gh may print others before the address. Trimming comes first: in
// "note\nADDRESS\n" the last newline would otherwise leave an empty text behind it.
std::string created_pr_address(std::string_view output) {
  std::string_view text = trim_unicode(output);
  const std::size_t end = text.rfind('\n');
  return std::string(end == std::string_view::npos ? text : text.substr(end + 1));
}

std::vector<PrCheck> checks_from_rollup(const json& rollup) {
  std::vector<PrCheck> checks;
  if (!rollup.is_array()) return checks;
  checks.reserve(rollup.size());
  for (const auto& item : rollup) checks.push_back(check_from_json(item));
  return checks;
}

// One failure decides at once, then anything pending, and skipped checks count as passed: pass,
// skip, pending gives "pending"; pending, fail gives "fail"; skip alone gives "pass". No checks at
// all gives nothing, which is not the same as "pass".
std::optional<std::string> checks_summary(const std::vector<PrCheck>& checks) {
  if (checks.empty()) return std::nullopt;
  bool pending = false;
  for (const auto& c : checks) {
    if (c.status == "fail") return "fail";
    pending = pending || c.status == "pending";
  }
  return pending ? "pending" : "pass";
}

// Keeps the order and makes one entry for each array item. An item that is not an object still
// makes one, with number 0 and empty texts.
std::vector<PullRequest> read_pull_requests(const json& value) {
  std::vector<PullRequest> list;
  if (!value.is_array()) return list;
  list.reserve(value.size());
  for (const auto& item : value) {
    PullRequest pr;
    pr.number = integer_of(item, "number", 0);
    read_heading(item, pr);
    pr.is_draft = boolean_of(item, "isDraft");
    const json* rollup = member(item, "statusCheckRollup");
    if (rollup != nullptr) pr.checks = checks_summary(checks_from_rollup(*rollup));
    list.push_back(std::move(pr));
  }
  return list;
}

// `asked` stands in when the answer carries no usable number, so the detail still names the pull
// request that was requested.
PrDetail read_pr_detail(const json& value, std::int64_t asked) {
  PrDetail d;
  d.number = integer_of(value, "number", asked);
  read_heading(value, d);
  d.head_oid = text_of(value, "headRefOid");
  d.body = text_of(value, "body");
  d.mergeable = optional_text_of(value, "mergeable");
  d.merge_state_status = optional_text_of(value, "mergeStateStatus");
  d.additions = integer_of(value, "additions", 0);
  d.deletions = integer_of(value, "deletions", 0);
  d.commits = static_cast<std::int64_t>(array_of(value, "commits").size());
  d.url = text_of(value, "url");
  if (const json* rollup = member(value, "statusCheckRollup")) d.checks_list = checks_from_rollup(*rollup);
  // Summed up from the list just filled, so it has to follow that step.
  d.checks = checks_summary(d.checks_list);
  // Skipped checks are tallied as passed, in line with checks_summary. Each check raises exactly
  // one of the three counts.
  for (const auto& c : d.checks_list) {
    if (c.status == "pass" || c.status == "skip")
      ++d.checks_pass;
    else if (c.status == "fail")
      ++d.checks_fail;
    else
      ++d.checks_pending;
  }
  for (const auto& item : array_of(value, "reviewRequests"))
    if (auto name = review_request_name(item)) d.review_requests.push_back(std::move(*name));
  for (const auto& item : array_of(value, "comments"))
    d.comments.push_back({login_of(item, "author"), text_of(item, "body"), text_of(item, "createdAt")});
  for (const auto& item : array_of(value, "reviews")) {
    // A review without a state is dropped, while a comment with missing fields is kept with empty
    // texts.
    auto state = optional_text_of(item, "state");
    if (state) d.reviews.push_back({login_of(item, "author"), std::move(*state), text_of(item, "body")});
  }
  return d;
}

GitResult<std::vector<PullRequest>> list_pull_requests(const std::string& repo_path) {
  auto out = run_gh(repo_path, {"pr", "list", "--limit", "50", "--json", std::string(kPrListFields)});
  if (!out) return fail(std::move(out.error()));
  // When the scan gives no list, the same output is parsed as JSON in full. gh is not run again,
  // and a malformed answer is reported by that parser.
  if (auto list = scan_pull_requests(*out)) return std::move(*list);
  auto value = read_gh_json(*out);
  if (!value) return fail(std::move(value.error()));
  return read_pull_requests(*value);
}

GitResult<PrDetail> view_pull_request(const std::string& repo_path, std::int64_t number) {
  auto arg = checked_number(number);
  if (!arg) return fail(std::move(arg.error()));
  auto value = run_gh_json(repo_path, {"pr", "view", *arg, "--json", std::string(kPrViewFields)});
  if (!value) return fail(std::move(value.error()));
  return read_pr_detail(*value, number);
}

GitResult<std::vector<PrFile>> pull_request_files(const std::string& repo_path, std::int64_t number) {
  auto arg = checked_number(number);
  if (!arg) return fail(std::move(arg.error()));
  auto out = run_gh(repo_path, {"pr", "diff", *arg});
  if (!out) return fail(std::move(out.error()));
  return read_pr_files(*out);
}

GitResult<std::string> open_pull_request(const std::string& repo_path, const std::string& title,
                                         const std::string& body, const std::string& base) {
  if (auto ok = refuse_nul(title, "pull request title"); !ok) return fail(std::move(ok.error()));
  if (auto ok = refuse_nul(body, "pull request description"); !ok) return fail(std::move(ok.error()));
  // Comes after the text checks because it starts git, and before gh because creating the pull
  // request is the step that cannot simply be repeated.
  if (auto ok = check_pr_source(repo_path, base); !ok) return fail(std::move(ok.error()));
  // gh takes the value after --title even when it begins with "-".
  auto out = run_gh(repo_path, {"pr", "create", "--title", title, "--body", body, "--base", base});
  if (!out) return fail(std::move(out.error()));
  return created_pr_address(*out);
}

GitResult<void> send_pr_review(const std::string& repo_path, std::int64_t number, const std::string& action,
                               const std::string& body) {
  const std::string_view flag = review_action_flag(action);
  if (flag.empty()) return fail(GitError::parse("invalid review action: " + action));
  if (auto ok = refuse_nul(body, "review text"); !ok) return ok;
  auto arg = checked_number(number);
  if (!arg) return fail(std::move(arg.error()));
  std::vector<std::string> args{"pr", "review", *arg, std::string(flag)};
  // A blank text is left out instead of being sent empty; an approval, for one, needs none.
  if (!is_blank(body)) args.insert(args.end(), {"--body", body});
  return run_gh_discarding(repo_path, args);
}

GitResult<void> add_pr_comment(const std::string& repo_path, std::int64_t number, const std::string& body) {
  if (auto ok = refuse_nul(body, "comment"); !ok) return ok;
  auto arg = checked_number(number);
  if (!arg) return fail(std::move(arg.error()));
  return run_gh_discarding(repo_path, {"pr", "comment", *arg, "--body", body});
}

GitResult<void> merge_pull_request(const std::string& repo_path, std::int64_t number, const std::string& method,
                                   const std::string& head_oid) {
  auto arg = checked_number(number);
  if (!arg) return fail(std::move(arg.error()));
  // The hash ties the merge to the commit the caller saw: gh refuses if the head has moved since.
  // read_pr_detail leaves it empty when gh gave none, and that is stopped here instead of merging
  // without the tie.
  if (!is_commit_hash(head_oid))
    return fail(
        GitError::parse("the head commit of the pull request is not a commit hash: open the pull request "
                        "again and merge from there."));
  return run_gh_discarding(
      repo_path, {"pr", "merge", *arg, std::string(merge_method_flag(method)), "--match-head-commit", head_oid});
}

// Differs from the removal below only in its flag; edit_reviewers makes the checks for both.
GitResult<void> add_pr_reviewer(const std::string& repo_path, std::int64_t number, const std::string& reviewer) {
  return edit_reviewers(repo_path, number, "--add-reviewer", reviewer);
}

GitResult<void> remove_pr_reviewer(const std::string& repo_path, std::int64_t number, const std::string& reviewer) {
  return edit_reviewers(repo_path, number, "--remove-reviewer", reviewer);
}

}  // namespace bw
