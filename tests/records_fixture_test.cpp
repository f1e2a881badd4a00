// Every record the page reads, written by the core's own encoders into a
// TypeScript file that states each one `satisfies` its page type; the page's
// type check then fails on a renamed, missing, extra or retyped field.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/commands/command.hpp"
#include "core/git/accounts.hpp"
#include "core/git/branches.hpp"
#include "core/git/commit.hpp"
#include "core/git/compare.hpp"
#include "core/git/diff.hpp"
#include "core/git/error.hpp"
#include "core/git/file_content.hpp"
#include "core/git/file_ops.hpp"
#include "core/git/files.hpp"
#include "core/git/log.hpp"
#include "core/git/operations.hpp"
#include "core/git/provider.hpp"
#include "core/git/prs.hpp"
#include "core/git/repos.hpp"
#include "core/git/search.hpp"
#include "core/git/stash.hpp"
#include "core/git/status.hpp"
#include "core/git/tags.hpp"
#include "support/checked_in.hpp"

namespace bw {
namespace {

// One entry of the generated `records` object. typescript() writes the name as an unquoted object
// key, so it has to be a valid identifier and unique: TypeScript rejects an object literal that
// repeats a key. The type goes into the import list as it stands, so '../../core/types' must
// export it.
struct Record {
  std::string name;  // the export's name
  std::string type;  // the page type it must satisfy
  Json value;
};

// One record of each kind with every optional field filled, and beside it the
// same kind with the optional fields empty (so a field the page takes as
// never null is caught too).
std::vector<Record> records() {
  // The two entries differ in the last field: the rename carries its old path, while the plain
  // change leaves it empty. A page type that accepts just one of those forms fails on the other.
  FileEntry renamed{"src/new.ts", "R", std::string("src/old.ts")};
  FileEntry plain{"a.txt", "M", std::nullopt};

  StatusResult status;
  status.branch = "main";
  status.upstream = "origin/main";
  status.oid = "0123456789abcdef0123456789abcdef01234567";
  status.ahead = 2;
  status.behind = 1;
  status.staged = {renamed};
  status.unstaged = {plain};
  status.untracked = {FileEntry{"new.txt", "?", std::nullopt}};
  status.conflicts = {FileEntry{"both.txt", "U", std::nullopt}};
  // Just the detached flag is set here. Branch, upstream and oid keep their defaults, so this
  // record pins down what the encoder writes for them.
  StatusResult unborn;
  unborn.detached = true;

  Commit commit{"0123456789abcdef0123456789abcdef01234567",
                "0123456",
                {"89abcdef0123456789abcdef0123456789abcdef"},
                "Ada",
                "ada@example.com",
                1700000000,
                "Subject",
                "Body",
                {CommitRef{"main", RefKind::head}, CommitRef{"v1", RefKind::tag}}};

  BranchInfo branch{"main", "0123456", std::string("origin/main"), std::string("[ahead 1]"), false, 1700000000};
  BranchInfo remote{"origin/main", "0123456", std::nullopt, std::nullopt, true, 1700000000};

  // The rebase fills the name, both step numbers and the flag; the merge leaves the three
  // optionals empty.
  OpState rebase{OpKind::rebase, std::string("topic"), 2u, 5u, true};
  OpState merge{OpKind::merge, std::nullopt, std::nullopt, std::nullopt, false};

  FileContent text;
  text.kind = ContentKind::text;
  text.text = "hello\n";
  text.ext = "txt";
  // Counts bytes, newline included: "hello" is 5 and "\n" makes 6. The image below has size 3
  // because the four base64 characters AAAA decode to three bytes.
  text.size = 6;
  FileContent image;
  image.kind = ContentKind::image;
  image.data_url = "data:image/png;base64,AAAA";
  image.mime = "image/png";
  image.ext = "png";
  image.size = 3;
  image.no_final_newline = true;

  PullRequest pr{
      12, "Add a thing", "alice", "topic", "main", "OPEN", true, std::string("APPROVED"), std::string("pass")};
  // Empty strings are still strings, whereas the last two fields are absent. This separates "may
  // be empty" from "may be null" in the page type.
  PullRequest bare_pr{3, "", "", "", "", "", false, std::nullopt, std::nullopt};
  PrDetail detail;
  detail.number = 12;
  detail.title = "Add a thing";
  detail.body = "Body";
  detail.author = "alice";
  detail.head = "topic";
  detail.head_oid = "7a1c0e5f3b9d2e4a6c8b0d1f3e5a7c9b2d4f6e8a";
  detail.base = "main";
  detail.state = "OPEN";
  detail.review_decision = "REVIEW_REQUIRED";
  detail.mergeable = "MERGEABLE";
  detail.merge_state_status = "CLEAN";
  detail.additions = 10;
  detail.deletions = 2;
  detail.commits = 3;
  detail.url = "https://github.com/acme/app/pull/12";
  detail.checks = "fail";
  detail.checks_list = {PrCheck{"build", "pass", "https://ci/1"}, PrCheck{"lint", "fail", ""}};
  // These counts are set by hand and agree with checks_list: one "pass" and one "fail", which also
  // fits the overall "fail" above. Change them together to keep the sample believable.
  detail.checks_pass = 1;
  detail.checks_fail = 1;
  detail.review_requests = {"bob", "acme/core"};
  detail.comments = {PrComment{"bob", "Looks good", "2024-01-02T03:04:05Z"}};
  detail.reviews = {PrReview{"carol", "APPROVED", ""}};
  PrDetail bare_detail;
  bare_detail.number = 5;

  // The list encoders return the text of a JSON array, so a record is passed in a one-element
  // vector and taken out again at index 0. This puts the text encoders under the type check too,
  // beside the to_json calls.
  auto first = [](const std::string& list) { return Json::parse(list).at(0); };
  // The order here is the order of the exports in the written file, so moving a line changes the
  // text that the test compares.
  return {
      {"repo", "Repo", to_json(Repo{"1f2e", "/home/u/r", "r"})},
      {"fileEntry", "FileEntry", Json::parse(encode_json(std::vector{renamed})).at(0)},
      {"fileEntryPlain", "FileEntry", to_json(plain)},
      {"status", "StatusResult", to_json(status)},
      {"statusUnborn", "StatusResult", to_json(unborn)},
      {"commit", "Commit", first(encode_json(std::vector{commit}))},
      {"commitResult", "CommitResult", to_json(CommitResult{"[main 0123456] Subject"})},
      {"branch", "BranchInfo", to_json(branch)},
      {"remoteBranch", "BranchInfo", to_json(remote)},
      {"aheadBehind", "AheadBehind", to_json(AheadBehind{1, 2, true})},
      {"opState", "OpState", to_json(rebase)},
      {"opStateBare", "OpState", to_json(merge)},
      {"stash", "Stash", to_json(Stash{"stash@{0}", "0123456", "WIP on main"})},
      {"tag", "Tag", to_json(Tag{"v1", "0123456", "Release"})},
      {"treeFile", "TreeFile", to_json(TreeFile{"src", "clean", false, true})},
      {"diffFile", "DiffFile",
       first(encode_json(std::vector{DiffFile{"a.txt", 3, 1, "diff --git a/a.txt b/a.txt\n"}}))},
      {"fileVersions", "FileVersions", to_json(FileVersions{"old\n", "new\n", false})},
      {"fileContentText", "FileContent", Json::parse(encode_json(text))},
      {"fileContentImage", "FileContent", Json::parse(encode_json(image))},
      {"grepResult", "GrepResult",
       Json::parse(encode_json(GrepResult{{GrepHit{"src/a b.ts", 12, "const needle = 1;"}}, true, 1}))},
      {"grepResultEmpty", "GrepResult", to_json(GrepResult{})},
      {"restoreOutcome", "RestoreOutcome", to_json(RestoreOutcome{RestoreAction::removed})},
      {"pullRequest", "PullRequest", to_json(pr)},
      {"pullRequestBare", "PullRequest", to_json(bare_pr)},
      {"prDetail", "PrDetail", to_json(detail)},
      {"prDetailBare", "PrDetail", to_json(bare_detail)},
      {"prFile", "PrFile",
       first(encode_json(std::vector{PrFile{"src/a b.ts", 2, 1, "diff --git a/src/a b.ts b/src/a b.ts\n"}}))},
      {"provider", "Provider", to_json(Provider{"github", "github.com", "acme", "https://github.com/acme/app/pulls"})},
      {"providerNone", "Provider", to_json(Provider{})},
      {"ghInfo", "GhInfo", to_json(GhInfo{true, {GhAccount{"alice", true}, GhAccount{"bob", false}}})},
      {"ghInfoMissing", "GhInfo", to_json(GhInfo{})},
      {"gitError", "GitError", git_error_to_json(GitError::no_upstream("no upstream"))},
  };
}

// Builds the whole file as one string. The result depends on the list alone, with no date or path
// in it, so an unchanged encoder gives the same text on every run.
std::string typescript(const std::vector<Record>& list) {
  std::vector<std::string> types;
  // Several records share a type, such as fileEntry and fileEntryPlain. The import must name it
  // once, since a repeated import name is an error.
  for (const auto& r : list)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  // Sorting keeps the import list independent of the order in which records first use a type.
  std::sort(types.begin(), types.end());
  std::string out =
      "// Written by tests/records_fixture_test.cpp from the core's encoders (rerun it with\n"
      "// BRIMWATER_UPDATE_FIXTURES=1 after a record changes); the type check proves each\n"
      "// record against its page type.\n"
      "import type {\n ";
  // The opening text ends in one space and each type adds another before itself, so the line
  // starts with a two-space indent and the names follow as "  AheadBehind, BranchInfo,".
  for (const auto& t : types) out += " " + t + ",";
  out += "\n} from '../../core/types';\n\nexport const records = {\n";
  for (const auto& r : list) {
    std::string body = r.value.dump(2);
    std::string indented;
    // dump(2) indents from column zero, so two more spaces after each line break nest the value
    // under `records`. Only layout breaks are touched: JSON writes a newline inside a string as an
    // escape, so "hello\n" keeps its content.
    for (char c : body) {
      indented += c;
      if (c == '\n') indented += "  ";
    }
    // The value is written out as an object literal because TypeScript reports unknown keys on a
    // literal, not just missing or mistyped ones.
    out += "  " + r.name + ": " + indented + " satisfies " + r.type + ",\n";
  }
  out += "};\n";
  return out;
}

// This test only keeps the checked-in file equal to what the encoders write now; the comparison
// against the page types happens when that file is type-checked.
TEST(RecordFixtures, ThePageTypeChecksTheRecordsTheCoreWritesNow) {
  // An empty string means the file matches; otherwise the text explains the failure and becomes
  // the test's message.
  std::string failure = test::compare_checked_in("src/lib/testing/data/records.generated.ts", typescript(records()));
  EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace
}  // namespace bw
