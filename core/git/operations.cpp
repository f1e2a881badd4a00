/*
 * Works out which operation git left stopped by probing marker files in the Git folder, and runs
 * the git command that continues, aborts or skips it. read_operation_state asks git for the folder
 * and hands the path to op_state_in_git_dir, which needs only the file system;
 * refuse_while_stopped turns a state it finds into an error. The continue, abort and skip calls
 * parse the kind text first, so an unknown word fails before git runs, and then share
 * run_carry_on. Nothing is remembered between calls: each answer reflects the files at that
 * moment.
 */
#include "core/git/operations.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

std::string_view op_subcommand(OpKind kind) {
  switch (kind) {
    case OpKind::merge:
      return "merge";
    case OpKind::rebase:
      return "rebase";
    case OpKind::cherry_pick:
      return "cherry-pick";
    case OpKind::revert:
      return "revert";
  }
  return "merge";
}

namespace {

// Returns a view into `text`, so the caller's string must outlive it. A carriage return is removed
// only before a line feed: "done\r\nmore" gives "done".
std::string_view first_line(std::string_view text) {
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return text;
  std::string_view line = text.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

GitResult<std::string> run_carry_on(const std::string& repo_path, OpKind kind, const char* option) {
  auto out = run_git(repo_path, {std::string(op_subcommand(kind)), option}, GitAccess::change);
  if (!out) return fail(std::move(out.error()));
  return output_summary(out->stdout_text, out->stderr_text);
}

}  // namespace

// Differs from op_subcommand only in "cherry_pick", spelled with an underscore; parse_op_kind
// takes both spellings back.
std::string_view op_kind_name(OpKind kind) {
  switch (kind) {
    case OpKind::merge:
      return "merge";
    case OpKind::rebase:
      return "rebase";
    case OpKind::cherry_pick:
      return "cherry_pick";
    case OpKind::revert:
      return "revert";
  }
  return "merge";
}

// `text` points into `shown`, so it is taken again after `shown` is reassigned, and the result is
// copied out before `shown` goes away. Output of blank lines alone counts as empty and falls
// through to standard error.
std::string output_summary(std::string_view stdout_text, std::string_view stderr_text) {
  std::string shown = terminal_text(stdout_text);
  std::string_view text = trim_unicode(shown);
  if (text.empty()) {
    shown = terminal_text(stderr_text);
    text = trim_unicode(shown);
  }
  return std::string(first_line(text));
}

GitResult<OpKind> parse_op_kind(std::string_view text) {
  if (text == "merge") return OpKind::merge;
  if (text == "rebase") return OpKind::rebase;
  if (text == "cherry_pick" || text == "cherry-pick") return OpKind::cherry_pick;
  if (text == "revert") return OpKind::revert;
  return fail(GitError::parse("not an operation that can be resumed: " + std::string(text)));
}

std::optional<std::uint32_t> parse_step_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so `value` enters a round at no more than 4294967295 and ten times
    // that plus 9 fits in 64 bits. "4294967296" is refused at its last digit instead of wrapping
    // to 0.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::string> read_trimmed_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  // Lossy decoding alters bytes that are not valid UTF-8, so any difference means the file is not
  // text to show.
  if (decode_utf8_lossy(bytes) != bytes) return std::nullopt;
  std::string_view text = trim_unicode(bytes);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::optional<OpState> op_state_in_git_dir(const std::string& git_dir) {
  struct RebaseDir {
    const char* name;
    const char* step;
    const char* total;
  };
  // The rebase folders come before the single-file markers: a rebase can stop with
  // CHERRY_PICK_HEAD present as well, and would otherwise be reported as a cherry-pick.
  for (RebaseDir d : {RebaseDir{"rebase-merge", "msgnum", "end"}, RebaseDir{"rebase-apply", "next", "last"}}) {
    const std::string dir = git_dir + "/" + d.name;
    if (!is_directory(dir)) continue;
    // A stopped `git am` keeps its state in the same folder, marked by
    // "applying": none of our carry-on commands can end it.
    if (exists(dir + "/applying")) return std::nullopt;
    OpState state;
    state.kind = OpKind::rebase;
    state.can_skip = true;
    // Branch, step and total are each optional: an unreadable file leaves its field empty, and the
    // rebase is still reported. "refs/heads/topic" becomes "topic"; a name without that prefix is
    // kept whole.
    if (auto head = read_trimmed_file(dir + "/head-name")) {
      constexpr std::string_view prefix = "refs/heads/";
      if (head->starts_with(prefix)) head->erase(0, prefix.size());
      state.branch = std::move(*head);
    }
    if (auto step = read_trimmed_file(dir + "/" + d.step)) state.step = parse_step_number(*step);
    if (auto total = read_trimmed_file(dir + "/" + d.total)) state.total = parse_step_number(*total);
    return state;
  }
  struct Marker {
    const char* name;
    OpKind kind;
  };
  for (Marker m : {Marker{"MERGE_HEAD", OpKind::merge}, Marker{"CHERRY_PICK_HEAD", OpKind::cherry_pick},
                   Marker{"REVERT_HEAD", OpKind::revert}}) {
    // These operations carry no branch or step count. The last field is false for a merge alone,
    // matching what skip_operation refuses.
    if (exists(git_dir + "/" + m.name))
      return OpState{m.kind, std::nullopt, std::nullopt, std::nullopt, m.kind != OpKind::merge};
  }
  return std::nullopt;
}

GitResult<std::optional<OpState>> read_operation_state(const std::string& repo_path) {
  auto out = run_git_stdout(repo_path, {"rev-parse", "--absolute-git-dir"}, GitAccess::read);
  if (!out) return fail(std::move(out.error()));
  // Only the line end goes: a folder name may itself end in white space.
  std::string git_dir = std::move(*out);
  // The line feed goes first, since a carriage return before it is last only afterwards.
  if (!git_dir.empty() && git_dir.back() == '\n') git_dir.pop_back();
  if (!git_dir.empty() && git_dir.back() == '\r') git_dir.pop_back();
  if (git_dir.empty()) return fail(GitError::parse("git did not name the repository's Git folder"));
  return op_state_in_git_dir(git_dir);
}

GitResult<void> refuse_while_stopped(const std::string& repo_path, std::string_view doing) {
  auto state = read_operation_state(repo_path);
  // Two layers: a failed read refuses the command too, while a successful read holding no state
  // lets it proceed.
  if (!state) return fail(std::move(state.error()));
  if (!*state) return {};
  return fail(GitError::parse("A " + std::string(op_subcommand((*state)->kind)) +
                              " is in progress: finish or abort it before " + std::string(doing)));
}

GitResult<std::string> continue_operation(const std::string& repo_path, const std::string& kind) {
  auto op = parse_op_kind(kind);
  if (!op) return fail(std::move(op.error()));
  return run_carry_on(repo_path, *op, "--continue");
}

GitResult<std::string> abort_operation(const std::string& repo_path, const std::string& kind) {
  auto op = parse_op_kind(kind);
  if (!op) return fail(std::move(op.error()));
  return run_carry_on(repo_path, *op, "--abort");
}

GitResult<std::string> skip_operation(const std::string& repo_path, const std::string& kind) {
  auto op = parse_op_kind(kind);
  if (!op) return fail(std::move(op.error()));
  // Refused before git runs, because `git merge` has no "--skip" option.
  if (*op == OpKind::merge)
    return fail(GitError::parse("A merge has nothing to skip \u2014 resolve the conflicts and continue, or abort it."));
  return run_carry_on(repo_path, *op, "--skip");
}

}  // namespace bw
