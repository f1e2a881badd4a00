// A merge, rebase, cherry-pick or revert that git stopped, and the commands
// that carry it on, end it or skip the commit it is stuck on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

enum class OpKind : std::uint8_t { merge, rebase, cherry_pick, revert };

struct OpState {
  OpKind kind = OpKind::merge;
  std::optional<std::string> branch;
  std::optional<std::uint32_t> step;
  std::optional<std::uint32_t> total;
  bool can_skip = false;

  bool operator==(const OpState&) const = default;
};

std::string_view op_kind_name(OpKind kind);
// The git command that carries the operation on: "merge", "cherry-pick", ...
std::string_view op_subcommand(OpKind kind);
template <class V>
void visit_fields(const OpState& s, V&& field) {
  field("kind", op_kind_name(s.kind));
  field("branch", s.branch);
  field("step", s.step);
  field("total", s.total);
  field("can_skip", s.can_skip);
}

// The first line of trimmed standard output, else of trimmed standard
// error, else "", each read as a terminal shows it (`terminal_text`).
std::string output_summary(std::string_view stdout_text, std::string_view stderr_text);

// "merge", "rebase", "cherry_pick" or "cherry-pick", "revert", byte for byte.
GitResult<OpKind> parse_op_kind(std::string_view text);

// An optional "+" and at least one ASCII digit, within 32 bits.
std::optional<std::uint32_t> parse_step_number(std::string_view text);

// A small file's text trimmed; nothing when it is missing, unreadable, not
// UTF-8 or blank.
std::optional<std::string> read_trimmed_file(const std::string& path);

// What the marker files of the Git folder `git_dir` say is stopped.
std::optional<OpState> op_state_in_git_dir(const std::string& git_dir);

// One git run (to find the Git folder), then file probes only.
GitResult<std::optional<OpState>> read_operation_state(const std::string& repo_path);

// While a merge, rebase, cherry-pick or revert is stopped, a command that
// moves HEAD or rewrites the index would pull the stopped state from under
// it (git keeps some of them from that, not all): refused with kind "parse"
// and "A revert is in progress: finish or abort it before " + `doing`.
// Every such command calls it before its first changing run.
GitResult<void> refuse_while_stopped(const std::string& repo_path, std::string_view doing);

GitResult<std::string> continue_operation(const std::string& repo_path, const std::string& kind);
GitResult<std::string> abort_operation(const std::string& repo_path, const std::string& kind);
GitResult<std::string> skip_operation(const std::string& repo_path, const std::string& kind);

}  // namespace bw
