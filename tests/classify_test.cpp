/*
 * Feeds fixed git outputs to the classifier and compares the error kind and the message shown to
 * the user; git itself never runs. The kind comes from patterns found in either output, whatever
 * their case. When none matches, the kind is `git` and the text is standard error, or standard
 * output if standard error is blank. Further tests cover the exit code, the hint about a lock
 * file, and a successful run whose output still reports a conflict.
 */
#include <gtest/gtest.h>

#include "core/git/classify.hpp"

namespace bw {
namespace {

// Opens every conflict message. The conflict lines follow after a blank line or, when no line
// starts with that word, the trimmed output as a whole.
constexpr const char* kBase = "This stopped at a conflict. Resolve the conflicted files, then continue the operation.";

// Captured from git 2.39 under LC_ALL=C.
constexpr const char* kPushRejected =
    "To /tmp/cap/remote.git\n"
    " ! [rejected]        main -> main (non-fast-forward)\n"
    "error: failed to push some refs to '/tmp/cap/remote.git'\n"
    "hint: Updates were rejected because the tip of your current branch is behind\n"
    "hint: its remote counterpart. Integrate the remote changes (e.g.\n"
    "hint: 'git pull ...') before pushing again.\n"
    "hint: See the 'Note about fast-forwards' in 'git push --help' for details.\n";
// Only the CONFLICT line of these three reaches the message; the lines about auto-merging and the
// failed merge are left out.
constexpr const char* kMergeStdout =
    "Auto-merging f\n"
    "CONFLICT (content): Merge conflict in f\n"
    "Automatic merge failed; fix conflicts and then commit the result.\n";
constexpr const char* kNotARepo = "fatal: not a git repository (or any of the parent directories): .git\n";

struct Case {
  const char* name;
  std::string out;
  std::string err;
  GitErrorKind kind;
  std::string message;
};

// Stands between the advice for a toolchain failure and git's own words, whichever of the two
// advice texts applies.
std::string toolchain_tail() {
  return "\n\nTo stop depending on Apple's copy of git altogether, install a standalone one (for example "
         "`brew install git`) \u2014 Brimwater will pick it up from your PATH.";
}

// Toolchain failures have two advice texts: one for a licence that was not accepted, one for
// developer tools that are missing or misconfigured. Both share the same tail, and git's output
// comes last.
TEST(ClassifyTest, KindsAndMessages) {
  const std::string licence =
      "git can't run because macOS is routing it through Xcode, and the Xcode license hasn't been accepted on "
      "this Mac. Run this in a terminal, then try again:\n\n    sudo xcodebuild -license accept";
  const std::string tools =
      "git can't run because the macOS developer tools it depends on are missing or misconfigured \u2014 most "
      "often after a macOS update. Run this in a terminal, then try again:\n\n    xcode-select --install";
  EXPECT_EQ(licence.size(), 189u);
  EXPECT_EQ(tools.size(), 195u);
  EXPECT_EQ(toolchain_tail().size(), 158u);
  EXPECT_EQ(std::string(kBase).size(), 86u);

  const std::string auth_lead =
      "Authentication failed. Brimwater relies on your system git credential helper and SSH agent \u2014 no "
      "prompt is possible inside the app.\n\n";
  // Where patterns of two kinds meet, order decides: a conflict on standard output with an
  // authentication failure on standard error is `auth`, and only standard error is shown. Conflict
  // lines are collected from both outputs, standard output first, and trimmed. A line equal to an
  // earlier one is dropped, so the same conflict on both outputs shows once, but "Conflict" and
  // "CONFLICT" differ and both stay. A bare "xcode-select" is not enough for `toolchain`; the
  // "error:" after it is part of the pattern.
  const Case cases[] = {
      {"empty outputs", "", "", GitErrorKind::git, ""},
      {"blank stderr falls back to stdout", "  from stdout \n", " \n\t", GitErrorKind::git, "from stdout"},
      {"plain failure keeps stderr", "ignored", "  error: pathspec 'x' did not match\n", GitErrorKind::git,
       "error: pathspec 'x' did not match"},
      {"ssh key refused", "", "git@host: Permission denied (publickey).\nfatal: Could not read from remote",
       GitErrorKind::auth, auth_lead + "git@host: Permission denied (publickey).\nfatal: Could not read from remote"},
      {"auth before conflict", "CONFLICT (content): Merge conflict in a", "fatal: Authentication failed for 'x'",
       GitErrorKind::auth, auth_lead + "fatal: Authentication failed for 'x'"},
      {"terminal prompts disabled", "", "fatal: could not read Username for 'https://h': terminal prompts disabled",
       GitErrorKind::auth, auth_lead + "fatal: could not read Username for 'https://h': terminal prompts disabled"},
      {"no upstream", "", "fatal: The current branch x has no upstream branch.", GitErrorKind::no_upstream,
       "This branch has no upstream configured.\n\nfatal: The current branch x has no upstream branch."},
      {"no tracking information", "There is no tracking information for the current branch.", "",
       GitErrorKind::no_upstream,
       "This branch has no upstream configured.\n\nThere is no tracking information for the current branch."},
      {"rejected push", "", kPushRejected, GitErrorKind::not_fast_forward,
       "The remote has changes you don't have locally; a fast-forward isn't possible. Fetch and integrate them "
       "first.\n\n" +
           std::string(kPushRejected).substr(0, std::string(kPushRejected).size() - 1)},
      {"merge conflict", kMergeStdout, "", GitErrorKind::conflict,
       std::string(kBase) + "\n\nCONFLICT (content): Merge conflict in f"},
      {"conflict line on both outputs once", "CONFLICT (content): Merge conflict in f\r\n",
       "  CONFLICT (content): Merge conflict in f  \n", GitErrorKind::conflict,
       std::string(kBase) + "\n\nCONFLICT (content): Merge conflict in f"},
      {"case variants both kept, stdout first", "Conflict (add/add): a\n", "CONFLICT (add/add): a",
       GitErrorKind::conflict, std::string(kBase) + "\n\nConflict (add/add): a\nCONFLICT (add/add): a"},
      {"needs merge without conflict lines", "",
       "error: you need to resolve your current index first\nf: needs merge\n", GitErrorKind::conflict,
       std::string(kBase) + "\n\nerror: you need to resolve your current index first\nf: needs merge"},
      {"conflict words inside a line only", "x automatic merge failed", "", GitErrorKind::conflict,
       std::string(kBase) + "\n\nx automatic merge failed"},
      {"not a repository", "", kNotARepo, GitErrorKind::not_a_repo,
       "Not a git repository: fatal: not a git repository (or any of the parent directories): .git"},
      {"licence", "", "You have not agreed to the Xcode license agreements.", GitErrorKind::toolchain,
       licence + toolchain_tail() + "\n\nYou have not agreed to the Xcode license agreements."},
      {"developer path", "", "xcrun: error: invalid active developer path (/Library/x)", GitErrorKind::toolchain,
       tools + toolchain_tail() + "\n\nxcrun: error: invalid active developer path (/Library/x)"},
      {"xcode-select with error:", "", "xcode-select: error: tool 'git' requires Xcode", GitErrorKind::toolchain,
       tools + toolchain_tail() + "\n\nxcode-select: error: tool 'git' requires Xcode"},
      {"xcode-select alone is not toolchain", "", "see xcode-select for more", GitErrorKind::git,
       "see xcode-select for more"},
  };
  for (const auto& c : cases) {
    // The exit code is 1 for every row, so only the texts can account for the different kinds.
    GitError e = classify_git_failure(c.out, c.err, 1);
    EXPECT_EQ(e.kind(), c.kind) << c.name;
    EXPECT_EQ(git_error_message(e), c.message) << c.name;
  }
}

// One row per pattern the classifier knows, written in capitals so that its
// lower-casing is exercised, each on standard error with other text around.
TEST(ClassifyTest, EveryPatternInCapitalsGivesItsKind) {
  // Nothing compares this table with the classifier's own list, so a pattern added there needs a
  // row added here by hand.
  struct Row {
    const char* text;
    GitErrorKind kind;
  } rows[] = {
      {"COULD NOT READ USERNAME", GitErrorKind::auth},
      {"COULD NOT READ PASSWORD", GitErrorKind::auth},
      {"AUTHENTICATION FAILED", GitErrorKind::auth},
      {"PERMISSION DENIED (PUBLICKEY)", GitErrorKind::auth},
      {"TERMINAL PROMPTS DISABLED", GitErrorKind::auth},
      {"HOST KEY VERIFICATION FAILED", GitErrorKind::auth},
      {"FATAL: AUTHENTICATION", GitErrorKind::auth},
      {"REMOTE: INVALID USERNAME OR PASSWORD", GitErrorKind::auth},
      {"SUPPORT FOR PASSWORD AUTHENTICATION WAS REMOVED", GitErrorKind::auth},
      {"NO UPSTREAM", GitErrorKind::no_upstream},
      {"NO TRACKING INFORMATION", GitErrorKind::no_upstream},
      {"THERE IS NO TRACKING", GitErrorKind::no_upstream},
      {"NOT A FAST-FORWARD", GitErrorKind::not_fast_forward},
      {"NON-FAST-FORWARD", GitErrorKind::not_fast_forward},
      {"NOT POSSIBLE TO FAST-FORWARD", GitErrorKind::not_fast_forward},
      {"DIVERGING BRANCHES CAN'T BE FAST-FORWARDED", GitErrorKind::not_fast_forward},
      {"CONFLICT (", GitErrorKind::conflict},
      {"AUTOMATIC MERGE FAILED", GitErrorKind::conflict},
      {"FIX CONFLICTS AND THEN COMMIT", GitErrorKind::conflict},
      {"NEEDS MERGE", GitErrorKind::conflict},
      {"YOU MUST EDIT ALL MERGE CONFLICTS", GitErrorKind::conflict},
      {"RESOLVE ALL CONFLICTS MANUALLY", GitErrorKind::conflict},
      {"NOT A GIT REPOSITORY", GitErrorKind::not_a_repo},
      {"YOU HAVE NOT AGREED TO THE XCODE LICENSE", GitErrorKind::toolchain},
      {"AGREE TO THE XCODE AND APPLE SDKS LICENSE", GitErrorKind::toolchain},
      {"INVALID ACTIVE DEVELOPER PATH", GitErrorKind::toolchain},
      {"UNABLE TO FIND UTILITY", GitErrorKind::toolchain},
      {"XCODE-SELECT: ERROR:", GitErrorKind::toolchain},
  };
  for (const auto& row : rows) {
    // The words around the pattern show that it may stand anywhere in a line, not just at the
    // start.
    const std::string err = std::string("before ") + row.text + " after";
    EXPECT_EQ(classify_git_failure("", err, 1).kind(), row.kind) << row.text;
    // Standard output must count as much as standard error: a failed merge, for one, reports its
    // conflicts there.
    EXPECT_EQ(classify_git_failure(err, "", 1).kind(), row.kind) << row.text << " (on stdout)";
  }
}

// The code is kept with and without text; with both outputs empty it is all that is left to tell
// one failure from another.
TEST(ClassifyTest, GitKindKeepsExitCode) {
  EXPECT_EQ(classify_git_failure("", "", 128).code(), 128);
  EXPECT_EQ(classify_git_failure("", "boom", 3).code(), 3);
}

// The fourth argument is the path of a lock file that the caller found. It adds words only: the
// kind stays `git` and the exit code is kept. Whether it is used depends on the output, which must
// be blank or name no cause; "fatal: boom" explains itself and gets no hint.
TEST(ClassifyTest, ASilentFailureNamesAnExistingIndexLock) {
  auto silent = classify_git_failure("", " \n", 1, "/r/.git/index.lock");
  EXPECT_EQ(silent.kind(), GitErrorKind::git);
  EXPECT_EQ(silent.code(), 1);
  EXPECT_NE(silent.text().find("/r/.git/index.lock is in the way"), std::string::npos) << silent.text();
  // Git's own words win; no lock, no guess.
  EXPECT_EQ(classify_git_failure("", "fatal: boom", 1, "/r/.git/index.lock").text(), "fatal: boom");
  // Standard error alone is the text here: the note on standard output is neither shown nor a
  // reason to mention the lock.
  EXPECT_EQ(classify_git_failure("note\n", "  error: boom\n", 1, "/r/.git/index.lock").text(), "error: boom");
  EXPECT_EQ(classify_git_failure("", "", 1).text(), "");
  // A text that names no cause keeps its words and gains the lock.
  auto kept = classify_git_failure("", "The stash entry is kept in case you need it again.\n", 1, "/r/.git/index.lock");
  EXPECT_EQ(kept.kind(), GitErrorKind::git);
  EXPECT_TRUE(
      kept.text().starts_with("The stash entry is kept in case you need it again.\n\nThe lock file "
                              "/r/.git/index.lock is in the way"))
      << kept.text();
  // Without a lock path the same words pass through unchanged apart from trimming.
  EXPECT_EQ(classify_git_failure("", "The stash entry is kept in case you need it again.", 1).text(),
            "The stash entry is kept in case you need it again.");
}

// Git can finish with success although putting the stashed changes back left conflicts, so a
// caller that looks only at the exit code would miss them. classify_git_success reads the output
// for that case and returns nothing when all went well.
TEST(ClassifyTest, AnAutostashThatLeftConflictsIsAConflictDespiteSuccess) {
  const std::string note =
      "Applying autostash resulted in conflicts.\nYour changes are safe in the stash.\n"
      "You can run \"git stash pop\" or \"git stash drop\" at any time.";
  // The text starts at the line about the conflicts: "Created autostash" before it is dropped, and
  // so is the final newline, while the advice on the stash after it is kept.
  auto conflict = classify_git_success("Created autostash: 1234567\r\n" + note + "\n");
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->kind(), GitErrorKind::conflict);
  EXPECT_EQ(conflict->text(), note);
  // A mention of the autostash alone is no conflict; the second text even reports that it was
  // applied.
  for (const char* fine : {"", "Applied autostash.\n", "Autostash exists; creating a new stash entry.\n"})
    EXPECT_FALSE(classify_git_success(fine)) << fine;
}

// The same choice the classifier makes for a plain failure: standard error trimmed, standard
// output if that leaves nothing, and an empty text if both are blank.
TEST(ClassifyTest, FailureDetail) {
  EXPECT_EQ(failure_detail("out", " err "), "err");
  EXPECT_EQ(failure_detail(" out\n", "\n"), "out");
  EXPECT_EQ(failure_detail("", ""), "");
}

}  // namespace
}  // namespace bw
