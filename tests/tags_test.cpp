/*
 * Exercises tags from the text parser up to the JSON commands. The parser runs on a captured
 * listing and on literal strings; the other tests each build their own temporary repository,
 * change it through the tag functions or commands, and look at the result through read_tags or
 * plain git. No repository is shared, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/git/tags.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/history_data.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {
namespace {

using test::TempRepo;

std::string rev(const TempRepo& repo, const std::string& spec) {
  std::string out = repo.git({"rev-parse", spec});
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

using Names = std::vector<std::string>;

// The message is streamed only when the expectation fails, so error() is not called on a good
// result. A failed read still returns an empty list, with the failure already recorded.
Names tag_names(const TempRepo& repo) {
  auto tags = read_tags(repo.path());
  EXPECT_TRUE(tags) << git_error_message(tags.error());
  Names out;
  if (tags)
    for (const auto& t : *tags) out.push_back(t.name);
  return out;
}

TEST(ParseTagList, CapturedAndMalformedLines) {
  auto tags = parse_tag_list(test::captured_history("tags.bin"));
  ASSERT_EQ(tags.size(), 2u);
  // The hash is copied from the result itself, so these two lines check only the name and the
  // subject.
  EXPECT_EQ(tags[0], (Tag{"release-2", tags[0].oid, "Annotated release"}));
  EXPECT_EQ(tags[1], (Tag{"release-1", tags[1].oid, "Body with blank lines"}));

  // A line without a tab gives no tag, a missing subject reads as empty, and a further tab ends
  // the subject: "subject\twith tab\r" gives "subject".
  struct Case {
    std::string text;
    std::vector<Tag> want;
  } cases[] = {
      {"", {}},
      {" \n\t\n", {}},
      {"lonely\n", {}},
      {"v1\tabc1234", {{"v1", "abc1234", ""}}},
      {"v1\tabc1234\tsubject\twith tab\r\nv2\tdef5678\t\n", {{"v1", "abc1234", "subject"}, {"v2", "def5678", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tag_list(c.text), c.want) << testing::PrintToString(c.text);
}

TEST(Tags, LightweightAnnotatedAndAtAHash) {
  TempRepo repo;
  EXPECT_EQ(tag_names(repo), Names{});
  std::string first;
  // The committer date is what a tag's creation date is.
  {
    // The order asserted below holds only if the fixture's ordinary commit date falls between this
    // date and the 2024 one given to the annotated tag.
    test::ScopedEnv earlier("GIT_COMMITTER_DATE", "2023-06-01T00:00:00Z");
    first = repo.commit_file("a.txt", "1\n", "first");
  }
  std::string second = repo.commit_file("a.txt", "2\n", "second");

  ASSERT_TRUE(create_tag(repo.path(), "light", std::nullopt));
  {
    test::ScopedEnv later("GIT_COMMITTER_DATE", "2024-02-01T00:00:00Z");
    repo.git({"tag", "-a", "-m", "Annotated subject", "annotated"});
  }
  ASSERT_TRUE(create_tag(repo.path(), "old", first));
  // An empty target counts as none, so the tag lands on HEAD, the second commit.
  ASSERT_TRUE(create_tag(repo.path(), "empty-at", ""));

  auto tags = read_tags(repo.path());
  ASSERT_TRUE(tags);
  Names names;
  for (const auto& t : *tags) names.push_back(t.name);
  // Newest first by creation date; "old" is a lightweight tag of an older commit.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names.front(), "annotated");
  EXPECT_EQ((*tags)[0].subject, "Annotated subject");
  // The listed hash may be abbreviated, so the commit's hash is cut to the same length before
  // comparing.
  EXPECT_NE((*tags)[0].oid, second.substr(0, (*tags)[0].oid.size()));  // the tag object
  EXPECT_EQ(names.back(), "old");
  EXPECT_EQ(tags->back().subject, "first");
  EXPECT_EQ(rev(repo, "refs/tags/old"), first);
  EXPECT_EQ(rev(repo, "refs/tags/light"), second);
  EXPECT_EQ(rev(repo, "refs/tags/empty-at"), second);

  ASSERT_TRUE(delete_tag(repo.path(), "light"));
  EXPECT_EQ(tag_names(repo).size(), 3u);
  // The name is well formed but gone, so git itself fails: kind git, not the parse kind of a
  // refused name.
  auto unknown = delete_tag(repo.path(), "light");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), GitErrorKind::git);
}

TEST(Tags, OptionLikeValuesAreRefusedBeforeGit) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "first");
  repo.git({"tag", "keep"});
  // All four calls run while the array is initialised, so the loop only inspects finished results.
  struct Case {
    const char* what;
    GitResult<void> result;
  } cases[] = {
      {"create -d", create_tag(repo.path(), "-d", std::nullopt)},
      {"create at -x", create_tag(repo.path(), "fine", "--contains")},
      {"checkout", checkout_tag(repo.path(), "-f")},
      {"delete", delete_tag(repo.path(), "--list")},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.what;
    EXPECT_EQ(c.result.error().kind(), GitErrorKind::parse) << c.what;
  }
  EXPECT_EQ(tag_names(repo), Names{"keep"});
}

TEST(Tags, CheckoutDetachesAtTheTagEvenWhenABranchOrFileSharesItsName) {
  TempRepo repo;
  repo.commit_file("v9", "tracked\n", "a file named like a missing tag");
  // With no such tag, a bare checkout of "v9" would mean the tracked file and overwrite its edit.
  std::string tagged = repo.commit_file("v1", "file named like the tag\n", "tagged");
  repo.git({"tag", "v1"});
  repo.commit_file("other.txt", "later\n", "later");
  repo.git({"branch", "v1"});  // the branch points at the later commit
  // The file is the same in the tagged and the later commit, so git can carry this edit across the
  // checkout.
  repo.write("v1", "local edit\n");
  repo.write("v9", "local edit\n");

  auto names = tag_names(repo);
  EXPECT_EQ(names, Names{"v1"});  // not "tags/v1"

  ASSERT_TRUE(checkout_tag(repo.path(), "v1"));
  EXPECT_EQ(rev(repo, "HEAD"), tagged);
  // symbolic-ref exits non-zero when HEAD holds a commit rather than a branch name.
  EXPECT_NE(repo.git_raw({"symbolic-ref", "-q", "HEAD"}).code, 0) << "HEAD is not detached";
  EXPECT_EQ(test::read_file(repo / "v1"), "local edit\n");

  auto missing = checkout_tag(repo.path(), "v9");
  ASSERT_FALSE(missing);
  EXPECT_EQ(rev(repo, "HEAD"), tagged);
  EXPECT_EQ(test::read_file(repo / "v9"), "local edit\n") << "the edits of a same-named file were discarded";
}

TEST(TagHandlers, AnswerRecordsAndNull) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "first");
  Json base = {{"repoPath", repo.path()}};
  Json create = base;
  create["name"] = "t1";
  Reply made = call_command(CommandArgs("create_tag", create));
  ASSERT_TRUE(made.ok) << made.value.dump();
  EXPECT_TRUE(made.value.is_null());
  Reply list = call_command(CommandArgs("list_tags", base));
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.value.size(), 1u);
  std::string oid = list.value[0]["oid"];
  // Comparing the text pins the order of the keys as well as their values.
  EXPECT_EQ(list.value[0].dump(), R"({"name":"t1","oid":")" + oid + R"(","subject":"first"})");
  Reply checkout = call_command(CommandArgs("checkout_tag", create));
  EXPECT_TRUE(checkout.ok) << checkout.value.dump();
  Reply deleted = call_command(CommandArgs("delete_tag", create));
  EXPECT_TRUE(deleted.ok) << deleted.value.dump();
}

}  // namespace
}  // namespace bw
