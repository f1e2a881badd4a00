/*
 * Checks how git's log output becomes commit records. Fixed bytes, some captured and some built by
 * hand, go straight to the parsing functions; after that the log commands run on temporary
 * repositories, and finally through the command layer that answers JSON. Each repository test
 * builds its own history and keeps the hashes returned by its commits, so results are compared
 * with real values instead of constants. Size and success are asserted before elements are read,
 * because indexing an empty list or reading a failed result would break the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/git/log.hpp"
#include "tests/support/bare_remote.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/history_data.hpp"

namespace bw {
namespace {

using test::TempRepo;

CommitRef ref(std::string name, RefKind kind) { return {std::move(name), kind}; }
using Refs = std::vector<CommitRef>;
using Hashes = std::vector<std::string>;

// The answer points into the given vector, so that vector must outlive it and stay unchanged. With
// equal subjects the first match wins; with none the answer is null, which callers have to test
// before use.
const Commit* by_subject(const std::vector<Commit>& commits, std::string_view subject) {
  for (const auto& c : commits)
    if (c.subject == subject) return &c;
  return nullptr;
}

// --- the parser on captured output --------------------------------------

TEST(ParseLog, CapturedHistoryOfHead) {
  auto commits = parse_log(test::captured_history("log-head.bin"));
  ASSERT_EQ(commits.size(), 5u);

  const Commit& merge = commits[0];
  EXPECT_EQ(merge.subject, "Merge feature/x");
  EXPECT_EQ(merge.hash.size(), 40u);
  EXPECT_EQ(merge.short_hash, merge.hash.substr(0, 7));
  EXPECT_EQ(merge.author_name, "Ada Tester");
  EXPECT_EQ(merge.author_email, "ada@example.com");
  EXPECT_EQ(merge.author_time, 1704423845);
  EXPECT_EQ(merge.refs,
            (Refs{ref("main", RefKind::head), ref("release-2", RefKind::tag), ref("plain", RefKind::local)}));

  // Date order: no parent before its children; the first parent first.
  const Commit* main_work = by_subject(commits, "main-work");
  // The subject holds the decoration markers and the control bytes 1f and 1e. A parser that split
  // records on those bytes, or looked for refs outside the decoration field, would cut or misread
  // it.
  const Commit* side = by_subject(commits, "Subject, with -> tag: and \x1f and \x1e inside");
  ASSERT_NE(main_work, nullptr);
  ASSERT_NE(side, nullptr);
  // Parent order carries meaning: the first is the commit that was merged into, the second the one
  // brought in. Comparing whole lists checks the order as well as the members.
  EXPECT_EQ(merge.parents, (Hashes{main_work->hash, side->hash}));
  // A slash in the name is what makes a ref count as remote here, so feature/x gets that kind.
  EXPECT_EQ(side->refs, (Refs{ref("feature/x", RefKind::remote)}));

  const Commit& body = commits[3];
  EXPECT_EQ(body.subject, "Body with blank lines");
  // Indentation at the start and the run of blank lines between paragraphs must survive; the body
  // ends without a line feed.
  EXPECT_EQ(body.body, "  first paragraph, indented\n\n\nsecond paragraph");
  EXPECT_EQ(body.refs, (Refs{ref("release-1", RefKind::tag), ref("origin/main", RefKind::remote)}));

  const Commit& root = commits[4];
  EXPECT_EQ(root.subject, "root");
  EXPECT_TRUE(root.parents.empty());
  EXPECT_EQ(body.parents, (Hashes{root.hash}));
}

TEST(ParseLog, CapturedHistoryOfAllRefsAndDetachedHead) {
  auto all = parse_log(test::captured_history("log-all.bin"));
  ASSERT_EQ(all.size(), 7u);  // the stash's two commits too
  // The full name refs/stash stays unshortened and, having a slash, falls into the remote kind.
  EXPECT_EQ(all[0].refs, (Refs{ref("refs/stash", RefKind::remote)}));
  EXPECT_TRUE(by_subject(all, "index on main: 7beaf29 Merge feature/x") != nullptr);

  auto detached = parse_log(test::captured_history("log-detached.bin"));
  ASSERT_EQ(detached.size(), 5u);
  // With a detached HEAD no branch follows an arrow, so HEAD itself becomes the head entry and
  // main is listed as a plain local branch.
  EXPECT_EQ(detached[0].refs, (Refs{ref("HEAD", RefKind::head), ref("release-2", RefKind::tag),
                                    ref("plain", RefKind::local), ref("main", RefKind::local)}));
}

TEST(ParseLog, FieldsAndRecordBoundaries) {
  // Built by count, because a "\0" literal would be read as an empty C string and add no byte.
  const std::string z(1, '\0');
  // One entry is nine fields, each closed by a NUL: hash, short hash, parents, author name, email,
  // time, decorations, subject, body. The parents are spaced with a mix of blanks, a tab and a
  // line feed to show that any such run separates them. The closing NUL after the body is what
  // makes an entry complete.
  auto record = [&](std::string hash, std::string time, std::string subject, std::string body) {
    return hash + z + "s" + z + "p1 \t p2\n" + z + "N" + z + "e" + z + time + z + "" + z + subject + z + body + z;
  };
  struct Case {
    std::string text;
    std::vector<std::string> hashes;
  } cases[] = {
      {"", {}},
      {"\n", {}},
      {record("h1", "1", "s", "b"), {"h1"}},
      // git puts a line feed between entries
      {record("h1", "1", "s", "b") + "\n" + record("h2", "1", "s", "b"), {"h1", "h2"}},
      // a cut-off last record is dropped, the complete ones kept
      {record("h1", "1", "s", "b") + "\nh2" + z + "s" + z, {"h1"}},
      {record("h1", "1", "s", "b") + "\nh2" + z + "s", {"h1"}},
  };
  for (const auto& c : cases) {
    auto commits = parse_log(c.text);
    Hashes got;
    for (const auto& commit : commits) got.push_back(commit.hash);
    // The text contains NUL bytes, so it is printed in escaped form to keep a failure readable.
    EXPECT_EQ(got, c.hashes) << testing::PrintToString(c.text);
  }

  // Each field has its own trimming rule. The time drops its blanks and reads as 42, the subject
  // keeps its blanks, and the body loses only the white space at its end: the leading line feed
  // and the inner blank line stay, while everything after "mid" goes.
  auto one = parse_log(record("h1", " 42 ", "  subject kept  ", "\n  lead stays\n\nmid\n \t\n\n"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].parents, (Hashes{"p1", "p2"}));
  EXPECT_EQ(one[0].author_time, 42);
  EXPECT_EQ(one[0].subject, "  subject kept  ");
  EXPECT_EQ(one[0].body, "\n  lead stays\n\nmid");
}

// The field is split at commas and empty pieces are dropped, so " , main ," yields just main.
// "HEAD -> main" becomes one head entry named main, a "tag: " prefix is removed, and a remote's
// HEAD, such as origin/HEAD, is left out because it only points to another branch.
TEST(ParseLog, Decorations) {
  struct Case {
    std::string field;
    Refs refs;
  } cases[] = {
      {"", {}},
      {"HEAD -> main, origin/main, origin/HEAD, tag: release-1",
       {ref("main", RefKind::head), ref("origin/main", RefKind::remote), ref("release-1", RefKind::tag)}},
      {"HEAD, tag: release-2", {ref("HEAD", RefKind::head), ref("release-2", RefKind::tag)}},
      {"feature/login, topic", {ref("feature/login", RefKind::remote), ref("topic", RefKind::local)}},
      {" , main ,", {ref("main", RefKind::local)}},
      {"upstream/HEAD", {}},
      // exact, case-sensitive prefixes
      {"head -> x, Tag: y", {ref("head -> x", RefKind::local), ref("Tag: y", RefKind::local)}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decorations(c.field), c.refs) << c.field;
}

// Text that is not wholly one number reads as 0, and so does a value out of range:
// 9223372036854775807 is kept, one more gives 0 and is not clamped. The no-break space literal is
// split in two because the hex escape would otherwise take in the digit 3.
TEST(ParseLog, Numbers) {
  struct Case {
    std::string text;
    std::int64_t value;
  } cases[] = {
      {"1704423845", 1704423845},
      {" \t12\n", 12},
      {"+7", 7},
      {"-5", -5},
      {"", 0},
      {"-", 0},
      {"12a", 0},
      {"1 2", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"\xC2\xA0"
       "3",
       3},  // no-break space is white space too
  };
  for (const auto& c : cases) EXPECT_EQ(parse_i64_or_zero(c.text), c.value) << c.text;
  // The three escaped bytes are an em space, so words are separated by Unicode white space too,
  // and a run of separators gives no empty word.
  EXPECT_EQ(split_words(" a\tb \xE2\x80\x83 c\n"), (Hashes{"a", "b", "c"}));
}

// --- the commands against real git ---------------------------------------

TEST(GetLog, NewRepositoryAndNonRepository) {
  // HEAD of a new repository names a branch without commits. That has to read as an empty history
  // in both scopes, whereas a folder outside any repository is an error.
  TempRepo repo;
  auto head = get_log(repo.path(), 1000, false);
  ASSERT_TRUE(head) << git_error_message(head.error());
  EXPECT_TRUE(head->empty());
  auto all = get_log(repo.path(), 1000, true);
  ASSERT_TRUE(all) << git_error_message(all.error());
  EXPECT_TRUE(all->empty());

  test::TempDir plain;
  auto none = get_log(plain.path(), 1000, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), GitErrorKind::not_a_repo);
}

TEST(GetLog, ScopeLimitAndUserSettings) {
  TempRepo repo;
  std::string first = repo.commit_file("a.txt", "1\n", "first");
  repo.git({"checkout", "-q", "-b", "side"});
  std::string side = repo.commit_file("b.txt", "1\n", "side work");
  repo.git({"checkout", "-q", "main"});
  std::string second = repo.commit_file("a.txt", "2\n", "second \xC3\xBC");
  // A file named like the revision, and settings that would change the output.
  repo.write("HEAD", "not a revision\n");
  // Each of these could leak into parsed output: full decoration writes refs/heads/main for main,
  // forced color adds escape sequences, and Latin-1 output would turn the two bytes C3 BC into the
  // single byte FC.
  for (auto [key, value] : {std::pair{"log.decorate", "full"},
                            {"color.ui", "always"},
                            {"i18n.logOutputEncoding", "ISO-8859-1"},
                            {"log.abbrevCommit", "true"}})
    repo.git({"config", key, value});

  auto head = get_log(repo.path(), 1000, false);
  ASSERT_TRUE(head) << git_error_message(head.error());
  // The commit on side is not reachable from main, so only two of the three are listed.
  ASSERT_EQ(head->size(), 2u);
  EXPECT_EQ((*head)[0].hash, second);
  EXPECT_EQ((*head)[0].subject, "second \xC3\xBC");
  EXPECT_EQ((*head)[0].refs, (Refs{ref("main", RefKind::head)}));
  EXPECT_EQ((*head)[1].hash, first);

  auto all = get_log(repo.path(), 1000, true);
  ASSERT_TRUE(all);
  Hashes hashes;
  for (const auto& c : *all) hashes.push_back(c.hash);
  EXPECT_EQ(hashes.size(), 3u);
  EXPECT_NE(std::find(hashes.begin(), hashes.end(), side), hashes.end());
  // Both other commits descend from the first, so it must come last. Which of those two leads is
  // not checked.
  EXPECT_EQ(hashes.back(), first);

  auto limited = get_log(repo.path(), 1, true);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->size(), 1u);
  // A limit of 0 means no commits; it is not taken as "no limit".
  auto zero = get_log(repo.path(), 0, false);
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->empty());
}

TEST(FileLog, FollowsRenamesAndTakesPathsLiterally) {
  TempRepo repo;
  std::string created = repo.commit_file("old [a].txt", "one\ntwo\nthree\nfour\n", "create");
  repo.commit_file("a.txt", "other\n", "unrelated, matched by a wildcard");
  // The move is committed without a content change, so git can pair the old and new names by
  // identical content.
  repo.git({"mv", "old [a].txt", "new*.txt"});
  repo.git({"commit", "-q", "-m", "move"});
  repo.commit_file("new*.txt", "one\ntwo\nthree\nfour\nfive\n", "edit");
  repo.commit_file("newX.txt", "x\n", "would match the pattern");

  // Read as a pattern, new*.txt would also match newX.txt and put that commit on top of the list.
  // Taken literally, it gives the three commits of one file, newest first, across the rename.
  auto log = file_log(repo.path(), "new*.txt", 200);
  ASSERT_TRUE(log) << git_error_message(log.error());
  std::vector<std::string> subjects;
  for (const auto& c : *log) subjects.push_back(c.subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"edit", "move", "create"}));
  EXPECT_EQ(log->back().hash, created);

  auto limited = file_log(repo.path(), "new*.txt", 1);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->size(), 1u);

  // Paths that climb out of the repository, absolute paths and blank ones are refused with a parse
  // error.
  for (std::string bad : {"../outside.txt", "/etc/passwd", " "}) {
    auto refused = file_log(repo.path(), bad, 10);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().kind(), GitErrorKind::parse) << bad;
  }
}

TEST(UnpushedCommits, WithAndWithoutUpstream) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  // A branch without an upstream has nothing to compare with, which gives an empty list and no
  // error.
  auto none = unpushed_commits(repo.path());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  test::BareRemote remote;
  remote.connect(repo);
  auto pushed = unpushed_commits(repo.path());
  ASSERT_TRUE(pushed);
  EXPECT_TRUE(pushed->empty());

  std::string one = repo.commit_file("a.txt", "2\n", "local one");
  std::string two = repo.commit_file("a.txt", "3\n", "local two");
  repo.write("HEAD", "a file named like the revision\n");
  auto ahead = unpushed_commits(repo.path());
  ASSERT_TRUE(ahead);
  // The upstream holds only the base commit, so exactly the two later ones are listed, newest
  // first.
  EXPECT_EQ(*ahead, (Hashes{two, one}));

  // Without a current branch there is no upstream, so the list is empty even though the same two
  // commits are still not on the remote.
  repo.git({"checkout", "-q", "--detach"});
  auto detached = unpushed_commits(repo.path());
  ASSERT_TRUE(detached);
  EXPECT_TRUE(detached->empty());
}

TEST(LogHandlers, AnswerRecordsInFieldOrder) {
  TempRepo repo;
  std::string hash = repo.commit_file("a.txt", "1\n", "only");
  Json args = {{"repoPath", repo.path()}, {"limit", 10}, {"allBranches", false}};
  Reply reply = call_command(CommandArgs("get_log", args));
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  Json value = reply.json();
  ASSERT_EQ(value.size(), 1u);
  const Json& c = value[0];
  // Keys are gathered by iterating, so the order in which the fields are written is checked along
  // with their names.
  std::vector<std::string> keys;
  for (auto it = c.begin(); it != c.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"hash", "short", "parents", "author_name", "author_email", "author_time",
                                            "subject", "body", "refs"}));
  EXPECT_EQ(c["hash"], hash);
  EXPECT_EQ(c["refs"], Json::parse(R"([{"name":"main","kind":"head"}])"));

  // The request leaves out limit and allBranches, and that must fail instead of falling back on
  // defaults.
  Reply missing = call_command(CommandArgs("get_log", Json{{"repoPath", repo.path()}}));
  EXPECT_FALSE(missing.ok);
  Reply unpushed = call_command(CommandArgs("unpushed_commits", Json{{"repoPath", repo.path()}}));
  ASSERT_TRUE(unpushed.ok);
  // No upstream is answered as an empty array, not as null, so a caller can iterate over it.
  EXPECT_EQ(unpushed.value, Json::array());
  Reply file = call_command(CommandArgs("file_log", Json{{"repoPath", repo.path()}, {"path", "a.txt"}, {"limit", 5}}));
  ASSERT_TRUE(file.ok);
  EXPECT_EQ(file.json().size(), 1u);
}

}  // namespace
}  // namespace bw
