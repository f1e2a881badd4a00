// The core's one error value. Every failure of a command is a GitError;
// only its kind and message cross to the page.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/git/json_writer.hpp"

namespace bw {

enum class GitErrorKind : std::uint8_t {
  auth,
  no_upstream,
  not_fast_forward,
  conflict,
  not_a_repo,
  git,
  toolchain,
  spawn,
  timeout,
  parse,
  head_moved,  // a merge refused: the pull request's head is not the one seen
  cancelled,   // a run that a newer one replaced; the page drops it
};

class GitError {
 public:
  static GitError auth(std::string text);
  static GitError no_upstream(std::string text);
  static GitError not_fast_forward(std::string text);
  static GitError conflict(std::string message);
  static GitError not_a_repo(std::string text);
  static GitError git(std::int32_t code, std::string detail);
  static GitError toolchain(std::string message);
  static GitError spawn(std::string text);
  static GitError timeout(std::uint64_t seconds, std::string program);
  static GitError parse(std::string text);
  static GitError head_moved(std::string text);
  static GitError cancelled();

  GitErrorKind kind() const { return kind_; }
  // The carried text: detail, complete message, or the program of a time-out.
  const std::string& text() const { return text_; }
  // Exit code of kind "git"; never sent to the page.
  std::int32_t code() const { return code_; }
  // Limit of kind "timeout".
  std::uint64_t seconds() const { return seconds_; }

  bool operator==(const GitError&) const = default;

 private:
  GitError(GitErrorKind kind, std::string text, std::int32_t code = 0, std::uint64_t seconds = 0)
      : kind_(kind), text_(std::move(text)), code_(code), seconds_(seconds) {}

  GitErrorKind kind_;
  std::string text_;
  std::int32_t code_;
  std::uint64_t seconds_;
};

// The kind's name as the page sees it ("not_fast_forward", ...).
std::string_view git_error_kind_name(GitErrorKind kind);

// The user-facing text of the error.
std::string git_error_message(const GitError& error);

template <class V>
void visit_fields(const GitError& error, V&& field) {
  field("kind", git_error_kind_name(error.kind()));
  field("message", git_error_message(error));
}

// {"kind", "message"}, in that order.
inline nlohmann::ordered_json git_error_to_json(const GitError& error) { return to_json(error); }

template <class T>
using GitResult = std::expected<T, GitError>;

// Shorthand for a failed result: `return fail(GitError::parse("..."));`
inline std::unexpected<GitError> fail(GitError error) { return std::unexpected(std::move(error)); }

}  // namespace bw
