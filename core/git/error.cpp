/*
 * Builds the core's error values and turns them into what the user reads. Each factory fixes a
 * kind and stores a raw text beside it, with an exit code or a time limit where the kind has one.
 * The wording is added only when git_error_message is called, so callers pass the bare detail and
 * not a finished sentence for the kinds that get a prefix there.
 */
#include "core/git/error.hpp"

namespace bw {

// The braces call the private constructor, which leaves the code and the seconds at 0 for kinds
// that have neither.
GitError GitError::auth(std::string text) { return {GitErrorKind::auth, std::move(text)}; }
GitError GitError::no_upstream(std::string text) { return {GitErrorKind::no_upstream, std::move(text)}; }
GitError GitError::not_fast_forward(std::string text) { return {GitErrorKind::not_fast_forward, std::move(text)}; }
GitError GitError::conflict(std::string message) { return {GitErrorKind::conflict, std::move(message)}; }
GitError GitError::not_a_repo(std::string text) { return {GitErrorKind::not_a_repo, std::move(text)}; }
GitError GitError::git(std::int32_t code, std::string detail) { return {GitErrorKind::git, std::move(detail), code}; }
GitError GitError::toolchain(std::string message) { return {GitErrorKind::toolchain, std::move(message)}; }
GitError GitError::spawn(std::string text) { return {GitErrorKind::spawn, std::move(text)}; }
// The stored text is the program's name alone; the 0 fills the exit code's place so that the limit
// lands in seconds.
GitError GitError::timeout(std::uint64_t seconds, std::string program) {
  return {GitErrorKind::timeout, std::move(program), 0, seconds};
}
GitError GitError::parse(std::string text) { return {GitErrorKind::parse, std::move(text)}; }
GitError GitError::head_moved(std::string text) { return {GitErrorKind::head_moved, std::move(text)}; }
GitError GitError::cancelled() { return {GitErrorKind::cancelled, "a newer run took its place"}; }

std::string_view git_error_kind_name(GitErrorKind kind) {
  switch (kind) {
    case GitErrorKind::auth:
      return "auth";
    case GitErrorKind::no_upstream:
      return "no_upstream";
    case GitErrorKind::not_fast_forward:
      return "not_fast_forward";
    case GitErrorKind::conflict:
      return "conflict";
    case GitErrorKind::not_a_repo:
      return "not_a_repo";
    case GitErrorKind::git:
      return "git";
    case GitErrorKind::toolchain:
      return "toolchain";
    case GitErrorKind::spawn:
      return "spawn";
    case GitErrorKind::timeout:
      return "timeout";
    case GitErrorKind::parse:
      return "parse";
    case GitErrorKind::head_moved:
      return "head_moved";
    case GitErrorKind::cancelled:
      return "cancelled";
  }
  // Reached only by a value outside the enumerators, since every one of them returns above.
  return "git";
}

std::string git_error_message(const GitError& error) {
  const std::string& text = error.text();
  switch (error.kind()) {
    case GitErrorKind::auth:
      return "Authentication failed. Brimwater relies on your system git credential helper and SSH "
             "agent \u2014 no prompt is possible inside the app.\n\n" +
             text;
    case GitErrorKind::no_upstream:
      return "This branch has no upstream configured.\n\n" + text;
    case GitErrorKind::not_fast_forward:
      return "The remote has changes you don't have locally; a fast-forward isn't possible. Fetch "
             "and integrate them first.\n\n" +
             text;
    // These three carry a text that is already complete, so nothing is put around it.
    case GitErrorKind::conflict:
    case GitErrorKind::git:
    case GitErrorKind::toolchain:
      return text;
    case GitErrorKind::not_a_repo:
      return "Not a git repository: " + text;
    case GitErrorKind::spawn:
      return "Could not run git: " + text;
    case GitErrorKind::timeout:
      // With the program "git fetch" and a limit of 30 this reads "git fetch timed out after 30
      // seconds."
      return text + " timed out after " + std::to_string(error.seconds()) + " seconds.";
    case GitErrorKind::parse:
      return "Could not parse git output: " + text;
    case GitErrorKind::head_moved:
      return "The pull request changed since it was opened, so it was not merged.\n\n" + text;
    case GitErrorKind::cancelled:
      // The full stop is added here, so the stored text must not end in one.
      return "Cancelled: " + text + ".";
  }
  return text;
}

}  // namespace bw
