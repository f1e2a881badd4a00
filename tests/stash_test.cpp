/*
 * Checks stash listing, pushing, applying, popping and dropping, from raw list parsing up to the
 * JSON command layer. Most tests commit a base file, edit it, stash the edit, then compare the
 * file and the list of messages to see whether work moved or was kept. Entry ids are positions
 * that shift whenever an entry is added or removed, so the order of calls within a test matters.
 * Several cases cover git ending quietly without doing the work, which has to surface as an error
 * that says why.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/git/stash.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/history_data.hpp"

namespace bw {
namespace {

using test::TempRepo;

using Messages = std::vector<std::string>;

// Returns the messages in list order, newest first. A failed read gives an empty list but also
// records a failure, so a comparison with an empty list does not hide it.
Messages messages(const TempRepo& repo) {
  auto stashes = read_stashes(repo.path());
  EXPECT_TRUE(stashes) << git_error_message(stashes.error());
  Messages out;
  if (stashes)
    for (const auto& s : *stashes) out.push_back(s.message);
  return out;
}

TEST(ParseStashList, CapturedAndMalformedRecords) {
  auto stashes = parse_stash_list(test::captured_history("stashes.bin"));
  ASSERT_EQ(stashes.size(), 2u);
  EXPECT_EQ(stashes[0].id, "stash@{0}");
  EXPECT_EQ(stashes[0].hash.size(), 40u);
  // The first 12 characters are compared because a commit hash and subject follow the colon.
  EXPECT_EQ(stashes[0].message.substr(0, 12), "WIP on main:");
  // The entry's own hash is used as the expected one, so this line pins the id and the message
  // only.
  EXPECT_EQ(stashes[1], (Stash{"stash@{1}", stashes[1].hash, "On main: wip on a"}));

  // Built by count, since a string made from the literal "\0" would be empty.
  const std::string z(1, '\0');
  // Fields are split by 0x1f and records by NUL. Blank records and those with two fields are
  // skipped, a fourth field is ignored, an empty message is kept, and a last record without its
  // NUL still counts with its blanks intact. The literal is broken before "extra" because the hex
  // escape would otherwise take the e as another digit.
  struct Case {
    std::string text;
    std::vector<Stash> want;
  } cases[] = {
      {"", {}},
      {z + " \n" + z, {}},
      {"stash@{0}\x1fh0" + z, {}},
      {"stash@{0}\x1fh0\x1fm0\x1f"
       "extra" +
           z + "stash@{1}\x1fh1\x1f" + z,
       {{"stash@{0}", "h0", "m0"}, {"stash@{1}", "h1", ""}}},
      {"stash@{0}\x1fh0\x1f m0 ", {{"stash@{0}", "h0", " m0 "}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_stash_list(c.text), c.want) << testing::PrintToString(c.text);
}

TEST(Stash, PushWithAndWithoutMessage) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  EXPECT_EQ(messages(repo), Messages{});

  // A missing, empty or blank message gives git's default WIP text. One that starts with a dash
  // must arrive as text and not as an option.
  struct Case {
    std::optional<std::string> message;
    std::string listed;
  } cases[] = {
      {std::nullopt, "WIP on main: "},
      {"", "WIP on main: "},
      {" \t", "WIP on main: "},
      // git itself drops trailing blanks; the leading ones show ours did not trim
      {"  spaced  ", "On main:   spaced"},
      {"-starts with a dash", "On main: -starts with a dash"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter makes each edit differ from the base, so there is something to save each time,
    // and the file going back to 1 proves that the edit was put away.
    repo.write("a.txt", "change " + std::to_string(++n) + "\n");
    ASSERT_TRUE(stash_push(repo.path(), c.message));
    EXPECT_EQ(test::read_file(repo / "a.txt"), "1\n");
    auto listed = messages(repo);
    ASSERT_FALSE(listed.empty());
    // Compares a prefix of the newest entry, because the default text goes on with the commit it
    // was made from.
    EXPECT_EQ(listed[0].substr(0, c.listed.size()), c.listed) << listed[0];
  }
  EXPECT_EQ(messages(repo).size(), 5u);
}

// git exits 0 without making an entry; the answer must not read as a stash made.
TEST(Stash, NothingToSaveIsAFailureWithGitsText) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  repo.write("a.txt", "kept\n");
  // An entry exists beforehand, so a check that merely looks for some stash after the push would
  // wrongly report success.
  ASSERT_TRUE(stash_push(repo.path(), "earlier"));
  struct Case {
    const char* what;
    std::optional<std::string> message;
  } cases[] = {{"a clean work tree", std::nullopt}, {"with a message", "aside"}, {"an untracked file only", ""}};
  for (const auto& c : cases) {
    // In the last case the tree holds just an untracked file, which a plain stash does not take,
    // so there is still nothing to save.
    if (std::string(c.what) == "an untracked file only") repo.write("new.txt", "untracked\n");
    auto pushed = stash_push(repo.path(), c.message);
    ASSERT_FALSE(pushed) << c.what;
    EXPECT_EQ(pushed.error().kind(), GitErrorKind::git) << c.what;
    EXPECT_EQ(git_error_message(pushed.error()), "No local changes to save") << c.what;
    EXPECT_EQ(messages(repo), Messages{"On main: earlier"}) << c.what;
  }
  EXPECT_EQ(test::read_file(repo / "new.txt"), "untracked\n");
  // Leaves the message argument out altogether and expects the same answer through the command
  // layer.
  Reply push = call_command(CommandArgs("stash_push", Json{{"repoPath", repo.path()}}));
  EXPECT_FALSE(push.ok);
  EXPECT_EQ(push.value, (Json{{"kind", "git"}, {"message", "No local changes to save"}}));
}

TEST(Stash, AStaleIndexLockIsNamedWhenGitSaysNothing) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  repo.write("a.txt", "edit\n");
  const std::string lock = repo / ".git/index.lock";
  // Git creates this file to lock the index and gives up when it already exists, so an empty file
  // is enough to block it.
  test::write_file(lock, "");
  for (std::optional<std::string> message : {std::optional<std::string>(), std::optional<std::string>("kept")}) {
    auto pushed = stash_push(repo.path(), message);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().kind(), GitErrorKind::git);
    const std::string text = git_error_message(pushed.error());
    EXPECT_NE(text.find(lock), std::string::npos) << text;
    EXPECT_NE(text.find("is in the way"), std::string::npos) << text;
  }
  EXPECT_EQ(test::read_file(repo / "a.txt"), "edit\n");
  std::filesystem::remove(lock);
  // The same push works once the lock is gone, which ties the earlier failures to the lock and
  // nothing else.
  ASSERT_TRUE(stash_push(repo.path(), std::nullopt));
  EXPECT_EQ(test::read_file(repo / "a.txt"), "1\n");
}

// Stash's inner steps fail quietly on a locked index: push and apply say
// nothing, pop only that it kept the entry. Each must name the lock.
TEST(Stash, EveryCommandStoppedByAStaleIndexLockNamesIt) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  repo.write("a.txt", "stashed\n");
  ASSERT_TRUE(stash_push(repo.path(), "kept"));
  repo.write("b.txt", "untracked\n");
  // The edit of a.txt is already stashed, so without a staged b.txt the push would stop for lack
  // of changes before the lock mattered. The add has to come before the lock is written, as it
  // changes the index too.
  repo.git({"add", "--", "b.txt"});
  const std::string lock = repo / ".git/index.lock";
  test::write_file(lock, "");
  // The lambdas give the three commands one signature, although push takes an optional message and
  // the others an id. The order counts, because the pop is picked out by position further down.
  struct Case {
    const char* what;
    std::function<GitResult<void>()> run;
  } cases[] = {
      {"stash_push", [&] { return stash_push(repo.path(), std::nullopt); }},
      {"stash_apply", [&] { return stash_apply(repo.path(), "stash@{0}"); }},
      {"stash_pop", [&] { return stash_pop(repo.path(), "stash@{0}"); }},
  };
  for (const auto& c : cases) {
    auto result = c.run();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind(), GitErrorKind::git) << c.what;
    const std::string text = git_error_message(result.error());
    EXPECT_NE(text.find(lock + " is in the way"), std::string::npos) << c.what << ": " << text;
  }
  // Runs the pop again to check that naming the lock does not replace git's own note that the
  // entry was kept.
  EXPECT_NE(git_error_message(cases[2].run().error()).find("The stash entry is kept in case you need it again."),
            std::string::npos);
  EXPECT_EQ(messages(repo), Messages{"On main: kept"});
  EXPECT_EQ(test::read_file(repo / "a.txt"), "1\n");
  std::filesystem::remove(lock);
  ASSERT_TRUE(stash_pop(repo.path(), "stash@{0}"));
  EXPECT_EQ(test::read_file(repo / "a.txt"), "stashed\n");
}

TEST(Stash, ApplyPopDropAndRefusals) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  repo.write("a.txt", "older\n");
  ASSERT_TRUE(stash_push(repo.path(), "older"));
  repo.write("a.txt", "newer\n");
  ASSERT_TRUE(stash_push(repo.path(), "newer"));
  EXPECT_EQ(messages(repo), (Messages{"On main: newer", "On main: older"}));

  // Applies the older entry by position and leaves the list at two, whereas a pop would shorten
  // it.
  ASSERT_TRUE(stash_apply(repo.path(), "stash@{1}"));
  EXPECT_EQ(test::read_file(repo / "a.txt"), "older\n");
  EXPECT_EQ(messages(repo).size(), 2u);
  // Clears the applied edit, since the pop below changes the same file and git will not overwrite
  // local changes.
  repo.git({"checkout", "--", "a.txt"});

  ASSERT_TRUE(stash_pop(repo.path(), "stash@{0}"));
  EXPECT_EQ(test::read_file(repo / "a.txt"), "newer\n");
  EXPECT_EQ(messages(repo), (Messages{"On main: older"}));

  // A well-formed id that does not exist reaches git and fails there, while an option in place of
  // an id is refused earlier as a parse error.
  auto unknown = stash_drop(repo.path(), "stash@{7}");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), GitErrorKind::git);
  for (auto command : {stash_apply, stash_pop, stash_drop}) {
    auto refused = command(repo.path(), "--index");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), GitErrorKind::parse);
  }
  EXPECT_EQ(messages(repo), (Messages{"On main: older"}));
  EXPECT_EQ(test::read_file(repo / "a.txt"), "newer\n");

  // After the pop the older entry has moved up from position 1 to 0.
  ASSERT_TRUE(stash_drop(repo.path(), "stash@{0}"));
  EXPECT_EQ(messages(repo), Messages{});
}

// An entry that does not apply cleanly stops no operation: the message says
// to resolve the files and that the entry stays, never to continue.
TEST(Stash, ApplyOrPopStoppedByConflictSaysWhatToDoAndKeepsTheEntry) {
  for (const char* command : {"stash_apply", "stash_pop"}) {
    SCOPED_TRACE(command);
    TempRepo repo;
    repo.commit_file("a.txt", "base\n", "base");
    repo.write("a.txt", "stashed\n");
    ASSERT_TRUE(stash_push(repo.path(), "mine"));
    // Commits a different text for the line that the stash changes, so both sides differ from the
    // base and the merge must conflict.
    repo.commit_file("a.txt", "committed\n", "diverge");

    Reply reply = call_command(CommandArgs(command, {{"repoPath", repo.path()}, {"id", "stash@{0}"}}));
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.json()["kind"], "conflict");
    EXPECT_EQ(reply.json()["message"],
              "This stash entry did not apply cleanly. Resolve the conflicted files and stage them; the entry "
              "stays in the stash list until you drop it.\n\nCONFLICT (content): Merge conflict in a.txt");
    // The entry stays even for a pop, which drops it only after a clean apply.
    EXPECT_EQ(messages(repo), (Messages{"On main: mine"}));
    // A stash conflict leaves unmerged files but no merge in progress, so there is no operation to
    // continue or abort.
    EXPECT_EQ(call_command(CommandArgs("operation_state", {{"repoPath", repo.path()}})).json(), Json(nullptr));
  }
}

// An explicit null message is accepted just like an absent one.
TEST(StashHandlers, OptionalMessageAndNullAnswers) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "base");
  repo.write("a.txt", "2\n");
  Reply push = call_command(CommandArgs("stash_push", Json{{"repoPath", repo.path()}, {"message", nullptr}}));
  ASSERT_TRUE(push.ok) << push.value.dump();
  EXPECT_TRUE(push.value.is_null());

  Reply list = call_command(CommandArgs("list_stashes", Json{{"repoPath", repo.path()}}));
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.value.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = list.value[0].begin(); it != list.value[0].end(); ++it) keys.push_back(it.key());
  // Alphabetical order would put hash first, so this shows that the keys keep the order in which
  // they are written.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "hash", "message"}));

  Reply refused = call_command(CommandArgs("stash_drop", Json{{"repoPath", repo.path()}, {"id", "-q"}}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["kind"], "parse");
  Reply missing = call_command(CommandArgs("stash_pop", Json{{"repoPath", repo.path()}}));
  EXPECT_FALSE(missing.ok);
  // A missing id is an argument error and comes back as a plain string, unlike the refused id
  // above, which is an object with a kind.
  EXPECT_TRUE(missing.value.is_string());
}

}  // namespace
}  // namespace bw
