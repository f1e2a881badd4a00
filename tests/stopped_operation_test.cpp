// While a merge, cherry-pick, revert or rebase is stopped (its conflict
// resolved and staged, waiting for its commit), every command that moves
// HEAD or rewrites the index is refused, by git or by us, with a text that
// names the operation; the stopped state stays whole, so continuing still
// works. Carrying the operation on, committing and staging are never held up,
// and with nothing stopped no command gives that refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>

#include "core/git/text.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TempRepo;

struct Stop {
  const char* kind;  // the `kind` of the carry-on commands
  const char* name;  // as our refusal names it
  const char* ing;   // as git's refusal of a switch names it
  std::vector<std::string> start;
};

void PrintTo(const Stop& stop, std::ostream* os) { *os << stop.kind; }

const Stop kStops[] = {
    {"merge", "merge", "merging", {"merge", "--no-edit", "other"}},
    {"cherry-pick", "cherry-pick", "cherry-picking", {"cherry-pick", "other"}},
    {"revert", "revert", "reverting", {"revert", "--no-edit", "other"}},
    {"rebase", "rebase", "rebasing", {"rebase", "other"}},
};

std::string trimmed(const std::string& text) { return std::string(trim_unicode(text)); }

// base -> mid -> ours on main, pushed to a bare "origin" that then gains a
// commit of its own; "other" changes a.txt apart from main, "side" adds a
// file (tagged "t"); a stash entry changes note.txt. The stop, when there is
// one, is resolved as "resolved" and staged. Built once per stop, copied
// for each command.
class Template {
 public:
  explicit Template(const Stop* stop) {
    test::isolate_git_environment();
    const std::string work = dir_ / "work";
    const std::string bare = dir_ / "origin.git";
    git(dir_.path(), {"init", "-q", "-b", "main", work});
    git(dir_.path(), {"init", "-q", "--bare", "-b", "main", bare});
    commit(work, "a.txt", "base\n", "base");
    commit(work, "note.txt", "note\n", "note");
    commit(work, "mid.txt", "mid\n", "mid");
    git(work, {"branch", "other"});
    git(work, {"branch", "side"});
    commit(work, "a.txt", "ours\n", "ours");
    git(work, {"remote", "add", "origin", bare});
    git(work, {"push", "-q", "-u", "origin", "main"});
    const std::string elsewhere = dir_ / "elsewhere";
    git(dir_.path(), {"clone", "-q", bare, elsewhere});
    commit(elsewhere, "remote.txt", "remote\n", "remote");
    git(elsewhere, {"push", "-q", "origin", "main"});
    git(work, {"switch", "-q", "other"});
    commit(work, "a.txt", "theirs\n", "theirs");
    git(work, {"switch", "-q", "side"});
    commit(work, "side.txt", "side\n", "side");
    git(work, {"tag", "t"});
    git(work, {"switch", "-q", "main"});
    test::write_file(work + "/note.txt", "stashed\n");
    git(work, {"stash", "push", "-q", "-m", "kept"});
    if (stop != nullptr) {
      auto started = run_git_raw(work, stop->start, GitAccess::change);
      EXPECT_TRUE(started && started->code != 0) << "the " << stop->kind << " did not stop";
      test::write_file(work + "/a.txt", "resolved\n");
      git(work, {"add", "--", "a.txt"});
    }
  }

  // A copy of the repository and its remote in a folder of its own.
  std::unique_ptr<TempDir> copy() const {
    auto to = std::make_unique<TempDir>();
    fs::copy(dir_ / "work", *to / "work", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::copy(dir_ / "origin.git", *to / "origin.git", fs::copy_options::recursive);
    git(*to / "work", {"remote", "set-url", "origin", *to / "origin.git"});
    // The copies have new inodes and times: the index learns them, as after
    // any checkout, so git does not take them for changes.
    git(*to / "work", {"update-index", "-q", "--refresh"});
    return to;
  }

 private:
  static std::string git(const std::string& cwd, const std::vector<std::string>& args) {
    auto out = run_git_raw(cwd, args, GitAccess::change);
    EXPECT_TRUE(out && out->code == 0) << join(args) << ": " << (out ? out->stderr_text : "");
    return out ? out->stdout_text : "";
  }
  static std::string join(const std::vector<std::string>& args) {
    std::string text = "git";
    for (const auto& a : args) text += " " + a;
    return text;
  }
  static void commit(const std::string& work, const std::string& file, const std::string& text,
                     const std::string& message) {
    test::write_file(work + "/" + file, text);
    git(work, {"add", "--", file});
    git(work, {"commit", "-q", "-m", message});
  }

  TempDir dir_;
};

std::string git_in(const std::string& work, const std::vector<std::string>& args) {
  auto out = run_git_raw(work, args, GitAccess::read);
  return out ? out->stdout_text + out->stderr_text : "(no run)";
}

// What a stopped operation stands on: its marker files, HEAD, the index with
// the staged resolution, the work tree, the refs and the stash.
struct Ground {
  std::map<std::string, std::string> markers;
  std::string head;
  std::string index;
  std::map<std::string, std::string> files;
  std::string refs;
  std::string stashes;

  bool operator==(const Ground&) const = default;
};

void PrintTo(const Ground& g, std::ostream* os) {
  *os << "\nmarkers:";
  for (const auto& [name, text] : g.markers) *os << "\n  " << name << ": " << testing::PrintToString(text);
  *os << "\nhead: " << g.head << "index:\n" << g.index << "files:";
  for (const auto& [name, text] : g.files) *os << "\n  " << name << ": " << testing::PrintToString(text);
  *os << "\nrefs:\n" << g.refs << "stashes:\n" << g.stashes;
}

Ground ground_of(const std::string& work) {
  Ground g;
  const std::string git_dir = work + "/.git";
  for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "CHERRY_PICK_HEAD", "REVERT_HEAD", "REBASE_HEAD", "ORIG_HEAD"})
    if (fs::exists(git_dir + "/" + name)) g.markers[name] = test::read_file(git_dir + "/" + name);
  if (fs::is_directory(git_dir + "/rebase-merge"))
    for (auto& [name, text] : test::tree_snapshot(git_dir + "/rebase-merge")) g.markers["rebase-merge/" + name] = text;
  g.head = git_in(work, {"rev-parse", "HEAD"}) + git_in(work, {"symbolic-ref", "-q", "HEAD"});
  g.index = git_in(work, {"ls-files", "-s"});
  g.files = test::tree_snapshot(work);
  g.refs = git_in(work, {"for-each-ref", "--format=%(refname) %(objectname)"});
  g.stashes = git_in(work, {"stash", "list", "--format=%gd %H"});
  return g;
}

Json operation_state(const std::string& work) {
  return call_command(CommandArgs("operation_state", {{"repoPath", work}})).json();
}

std::string rev(const std::string& work, const std::string& name) {
  return trimmed(git_in(work, {"rev-parse", "--verify", "-q", name}));
}

// One command as the page sends it. `doing` ends our refusal ("... finish
// or abort it before pulling"); none means git refuses itself.
struct Row {
  const char* command;
  std::function<Json(const std::string& work)> args;
  const char* doing;
  bool ok_when_nothing_stopped = true;
};

std::vector<Row> rows() {
  auto with = [](Json extra) {
    return [extra](const std::string& work) {
      Json args = {{"repoPath", work}};
      for (const auto& [key, value] : extra.items()) args[key] = value;
      return args;
    };
  };
  auto at = [](const char* key, const char* name, Json extra = Json::object()) {
    return [=](const std::string& work) {
      Json args = {{"repoPath", work}, {key, rev(work, name)}};
      for (const auto& [k, value] : extra.items()) args[k] = value;
      return args;
    };
  };
  return {
      {"pull", with({{"mode", "ff"}, {"autostash", true}}), "pulling"},
      {"pull", with({{"mode", "ff"}, {"autostash", false}}), "pulling"},
      {"pull", with({{"mode", "ff-only"}, {"autostash", true}}), "pulling"},
      {"pull", with({{"mode", "ff-only"}, {"autostash", false}}), "pulling"},
      {"pull", with({{"mode", "rebase"}, {"autostash", true}}), "pulling"},
      {"pull", with({{"mode", "rebase"}, {"autostash", false}}), "pulling"},
      {"switch_branch", with({{"name", "side"}}), nullptr},
      {"create_branch", with({{"name", "fresh"}}), nullptr},
      {"create_branch_at", with({{"name", "fresh"}, {"start", "side"}}), nullptr},
      {"switch_force", with({{"name", "side"}}), nullptr},
      {"checkout_commit", at("hash", "side"), "checking out a commit"},
      {"checkout_tag", with({{"name", "t"}}), "checking out a tag"},
      {"merge_branch", with({{"name", "side"}}), "merging"},
      {"rebase_onto", with({{"onto", "side"}}), "rebasing"},
      {"cherry_pick", at("hash", "side"), "cherry-picking"},
      {"revert_commit", at("hash", "main~1"), "reverting"},
      {"drop_commit", at("hash", "main~1"), "dropping a commit"},
      {"reset_to", at("hash", "main~1", {{"mode", "soft"}}), "resetting"},
      {"reset_to", at("hash", "main~1", {{"mode", "mixed"}}), "resetting"},
      {"reset_to", at("hash", "main~1", {{"mode", "hard"}}), "resetting"},
      {"stash_push", with(Json::object()), "stashing", false},
      {"stash_push", with({{"message", "wip"}}), "stashing", false},
      {"stash_apply", with({{"id", "stash@{0}"}}), "applying a stash"},
      {"stash_pop", with({{"id", "stash@{0}"}}), "popping a stash"},
      {"discard_all", with(Json::object()), "discarding all changes"},
  };
}

// "ok", or the failure's kind and message.
struct Outcome {
  std::string kind;
  std::string message;
};

Outcome outcome_of(const Reply& reply) {
  if (reply.ok) return {"ok", ""};
  Json error = reply.json();
  if (!error.is_object()) return {"text", error.dump()};
  return {error.value("kind", ""), error.value("message", "")};
}

std::string label(const Row& row, const Json& args) {
  Json shown = args;
  shown.erase("repoPath");
  return std::string(row.command) + " " + shown.dump();
}

class StoppedOperation : public testing::TestWithParam<Stop> {};

TEST_P(StoppedOperation, EveryCommandThatMovesHeadOrRewritesTheIndexIsRefused) {
  const Stop& stop = GetParam();
  const Template made(&stop);
  for (const Row& row : rows()) {
    auto dir = made.copy();
    const std::string work = *dir / "work";
    const Json args = row.args(work);
    SCOPED_TRACE(label(row, args));
    ASSERT_EQ(operation_state(work)["kind"], stop.kind == std::string("cherry-pick") ? "cherry_pick" : stop.kind);
    const Ground before = ground_of(work);

    const Outcome got = outcome_of(call_command(CommandArgs(row.command, args)));
    if (row.doing) {
      EXPECT_EQ(got.kind, "parse");
      EXPECT_EQ(got.message, "Could not parse git output: A " + std::string(stop.name) +
                                 " is in progress: finish or abort it before " + row.doing);
    } else {
      EXPECT_EQ(got.kind, "git");
      EXPECT_NE(got.message.find("cannot switch branch while " + std::string(stop.ing)), std::string::npos)
          << got.message;
    }
    EXPECT_EQ(ground_of(work), before);

    Reply carried = call_command(CommandArgs("continue_operation", {{"repoPath", work}, {"kind", stop.kind}}));
    EXPECT_TRUE(carried.ok) << carried.json().dump();
    EXPECT_EQ(operation_state(work), Json(nullptr));
    EXPECT_EQ(git_in(work, {"show", "HEAD:a.txt"}), "resolved\n");
  }
}

// What the refusal must not hold up: the commands that carry the operation
// on or finish it, and staging a resolution.
TEST_P(StoppedOperation, CarryingItOnCommittingAndStagingAreNotRefused) {
  const Stop& stop = GetParam();
  const bool merge = stop.kind == std::string("merge");
  const bool rebase = stop.kind == std::string("rebase");
  const Template made(&stop);
  struct Carry {
    const char* command;
    Json extra;
    // Once it answered: what must hold, and whether the operation still
    // waits for a continue.
    std::function<void(const std::string& work, const std::string& head_before)> after;
  };
  const std::vector<Carry> carries = {
      {"continue_operation",
       {{"kind", stop.kind}},
       [](const std::string& work, const std::string&) {
         EXPECT_EQ(operation_state(work), Json(nullptr));
         EXPECT_EQ(git_in(work, {"show", "HEAD:a.txt"}), "resolved\n");
       }},
      {"abort_operation",
       {{"kind", stop.kind}},
       [](const std::string& work, const std::string&) {
         EXPECT_EQ(operation_state(work), Json(nullptr));
         EXPECT_EQ(rev(work, "HEAD"), rev(work, "main"));
         EXPECT_EQ(git_in(work, {"symbolic-ref", "--short", "HEAD"}), "main\n");
         EXPECT_EQ(test::read_file(work + "/a.txt"), "ours\n");
       }},
      {"skip_operation",
       {{"kind", stop.kind}},
       [rebase](const std::string& work, const std::string&) {
         EXPECT_EQ(operation_state(work), Json(nullptr));
         // A rebase goes on without main's own commit; a pick or revert
         // leaves HEAD where it was.
         EXPECT_EQ(test::read_file(work + "/a.txt"), rebase ? "theirs\n" : "ours\n");
       }},
      {"commit",
       {{"message", "resolved"}, {"amend", false}},
       [rebase](const std::string& work, const std::string& head_before) {
         EXPECT_EQ(git_in(work, {"rev-parse", "HEAD~1"}), head_before + "\n");
         EXPECT_EQ(git_in(work, {"show", "HEAD:a.txt"}), "resolved\n");
         if (rebase) {
           EXPECT_TRUE(call_command(CommandArgs("continue_operation", {{"repoPath", work}, {"kind", "rebase"}})).ok);
         }
         EXPECT_EQ(operation_state(work), Json(nullptr));
       }},
      {"stage_path",
       {{"path", "a.txt"}, {"force", false}},
       [&stop](const std::string& work, const std::string&) {
         EXPECT_TRUE(call_command(CommandArgs("continue_operation", {{"repoPath", work}, {"kind", stop.kind}})).ok);
         EXPECT_EQ(git_in(work, {"show", "HEAD:a.txt"}), "resolved\n");
       }},
      {"stash_drop",
       {{"id", "stash@{0}"}},
       [&stop](const std::string& work, const std::string&) {
         EXPECT_EQ(git_in(work, {"stash", "list"}), "");
         EXPECT_TRUE(call_command(CommandArgs("continue_operation", {{"repoPath", work}, {"kind", stop.kind}})).ok);
       }},
  };
  for (const Carry& c : carries) {
    SCOPED_TRACE(c.command);
    auto dir = made.copy();
    const std::string work = *dir / "work";
    Json args = {{"repoPath", work}};
    for (const auto& [key, value] : c.extra.items()) args[key] = value;
    const std::string head = rev(work, "HEAD");
    const Outcome got = outcome_of(call_command(CommandArgs(c.command, args)));
    if (merge && c.command == std::string("skip_operation")) {
      // A merge has no commit to skip: its own refusal, nothing changed.
      EXPECT_EQ(got.message,
                "Could not parse git output: A merge has nothing to skip \u2014 resolve the "
                "conflicts and continue, or abort it.");
      EXPECT_EQ(operation_state(work)["kind"], "merge");
      continue;
    }
    ASSERT_EQ(got.kind, "ok") << got.message;
    c.after(work, head);
  }
}

INSTANTIATE_TEST_SUITE_P(EachKind, StoppedOperation, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<Stop>& info) {
                           std::string name = info.param.kind;
                           std::erase(name, '-');
                           return name;
                         });

// With nothing stopped the same calls do their work: the check refuses only
// what it is for.
TEST(NothingStopped, NoCommandIsRefusedForAnOperation) {
  const Template made(nullptr);
  for (const Row& row : rows()) {
    auto dir = made.copy();
    const std::string work = *dir / "work";
    const Json args = row.args(work);
    SCOPED_TRACE(label(row, args));
    const Outcome got = outcome_of(call_command(CommandArgs(row.command, args)));
    EXPECT_EQ(got.message.find("in progress"), std::string::npos) << got.message;
    if (row.ok_when_nothing_stopped)
      EXPECT_EQ(got.kind, "ok") << got.message;
    else
      EXPECT_EQ(got.message, "No local changes to save");  // a clean tree: git's own answer
  }
}

}  // namespace
}  // namespace bw
