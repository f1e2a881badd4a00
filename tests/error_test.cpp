/*
 * Builds errors through GitError's factories and compares two renderings, git_error_message and
 * git_error_to_json, with literal strings. The first test walks a table, so a reworded prefix
 * fails on the row of its own kind. The second checks that data held inside an error can be read
 * back from the object.
 */
#include <gtest/gtest.h>

#include "core/git/error.hpp"

namespace bw {
namespace {

struct MessageCase {
  GitError error;
  const char* kind;
  const char* message;
};

TEST(GitErrorTest, MessagesAndJsonOfEveryKind) {
  // An empty detail keeps the auth prefix and its blank line, while conflict, git and toolchain
  // errors carry their text bare, so git(128, "") has an empty message.
  const MessageCase cases[] = {
      {GitError::auth("denied"), "auth",
       "Authentication failed. Brimwater relies on your system git credential helper and SSH agent "
       "\u2014 no prompt is possible inside the app.\n\ndenied"},
      {GitError::auth(""), "auth",
       "Authentication failed. Brimwater relies on your system git credential helper and SSH agent "
       "\u2014 no prompt is possible inside the app.\n\n"},
      {GitError::no_upstream("fatal: x"), "no_upstream", "This branch has no upstream configured.\n\nfatal: x"},
      {GitError::not_fast_forward("rejected"), "not_fast_forward",
       "The remote has changes you don't have locally; a fast-forward isn't possible. Fetch and "
       "integrate them first.\n\nrejected"},
      {GitError::conflict("whole message"), "conflict", "whole message"},
      {GitError::not_a_repo("fatal: not a git repository"), "not_a_repo",
       "Not a git repository: fatal: not a git repository"},
      {GitError::git(128, ""), "git", ""},
      {GitError::git(1, "some text"), "git", "some text"},
      {GitError::toolchain("tools"), "toolchain", "tools"},
      {GitError::spawn("the `git` executable was not found on your PATH."), "spawn",
       "Could not run git: the `git` executable was not found on your PATH."},
      {GitError::timeout(1200, "git"), "timeout", "git timed out after 1200 seconds."},
      {GitError::timeout(120, "gh auth status"), "timeout", "gh auth status timed out after 120 seconds."},
      {GitError::parse("Commit message is empty."), "parse", "Could not parse git output: Commit message is empty."},
      {GitError::head_moved("GraphQL: Head branch was modified."), "head_moved",
       "The pull request changed since it was opened, so it was not merged.\n\nGraphQL: Head branch was modified."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(git_error_message(c.error), c.message) << c.kind;
    auto json = git_error_to_json(c.error);
    // Asserted, not just expected: begin() on an empty object below could not be dereferenced.
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json.begin().key(), "kind");
    EXPECT_EQ(json["kind"], c.kind);
    EXPECT_EQ(json["message"], c.message);
    // The opening brace sits at index 0, so the quote of the first key is at index 1.
    EXPECT_EQ(json.dump().find("\"kind\""), 1u) << "kind comes first";
  }
}

TEST(GitErrorTest, CarriedDataStaysInside) {
  GitError e = GitError::git(42, "boom");
  // The exit code is readable here, and comparing the whole JSON string below shows that 42 does
  // not reach it.
  EXPECT_EQ(e.code(), 42);
  EXPECT_EQ(git_error_to_json(e).dump(), R"({"kind":"git","message":"boom"})");
  GitError t = GitError::timeout(120, "gh");
  EXPECT_EQ(t.seconds(), 120u);
  // For a timeout, text() is the bare command name; git_error_message builds the sentence around
  // it.
  EXPECT_EQ(t.text(), "gh");
}

}  // namespace
}  // namespace bw
