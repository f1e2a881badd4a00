// Time-limited child processes. Knows nothing of git: the gh runs use it too.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/git/error.hpp"

namespace bw {

// How much of an output a run holds: its first `head` and its last `tail`
// bytes. What lies between is read (so the child never stalls on a full
// pipe) and counted, never kept, so a child that writes without end costs
// no more memory than the two ends.
struct OutputCap {
  std::size_t head = SIZE_MAX;
  std::size_t tail = 0;
};

// A prepared child process. The program is a bare name, resolved against the
// absolute entries of PATH only; the child inherits our environment without
// the names in `unset` and with `env` set on top of it, reads /dev/null (or
// `stdin_file`) and runs in a session of its own.
struct ProcessCommand {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;  // empty: our own working folder
  std::vector<std::pair<std::string, std::string>> env;
  // Inherited variables the child must not see; a name ending in "*" stands
  // for every name that begins with what precedes it.
  std::vector<std::string> unset = {};
  // Standard error as the run holds it (whole by default).
  OutputCap stderr_cap = {};
  // The file the child reads as its standard input; empty: /dev/null.
  std::string stdin_file = {};
};

struct ProcessOutput {
  std::int32_t code = 0;  // exit code, or 128 + signal number
  std::string stdout_bytes;
  std::string stderr_bytes;
  // Bytes of standard error left out after its first `stderr_cap.head`
  // bytes; `stderr_bytes` holds the head, then the tail.
  std::size_t stderr_left_out = 0;
  // A streaming run whose reader asked to stop: the child's group was ended,
  // `code` is the kill's and standard error is dropped.
  bool stopped = false;
  // A streaming run ended through its CancelHandle: the same, and standard
  // output is worth nothing either.
  bool cancelled = false;
};

// Lets another thread end a run: `cancel` wakes the run's reader, which
// ends the child's process group at once (the reader is its only reaper, so
// the group id is still the child's). A run given an already cancelled
// handle starts nothing. Safe to share between threads.
class CancelHandle {
 public:
  CancelHandle();
  ~CancelHandle();
  CancelHandle(const CancelHandle&) = delete;
  CancelHandle& operator=(const CancelHandle&) = delete;

  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  // Readable once cancelled; -1 when no descriptor could be made (the
  // reader then looks at the flag now and then).
  int wake_fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::atomic<bool> cancelled_{false};
};

enum class IoErrorKind : std::uint8_t { not_found, timed_out, other };

struct IoError {
  IoErrorKind kind;
  std::string text;
};

// How long a finished child's pipes are still read when a process it left
// behind keeps them open.
inline constexpr std::chrono::milliseconds kDrainAfterExit{2000};
// How long the runner waits for the waiter after killing a timed-out run.
inline constexpr std::chrono::milliseconds kKillGrace{2000};

// Starts the process, reads both outputs whole and waits at most `limit`.
// On expiry the child's process group is killed and the run fails with
// IoErrorKind::timed_out ("process timed out after N seconds").
std::expected<ProcessOutput, IoError> run_with_timeout(ProcessCommand command, std::chrono::milliseconds limit);

enum class StreamControl : std::uint8_t { more, stop };
// Receives standard output as it arrives, in pieces of any size.
using OutputSink = std::function<StreamControl(std::string_view chunk)>;

// As run_with_timeout, but standard output goes to `sink` as it arrives
// instead of being held (`stdout_bytes` stays empty), on the calling thread.
// When the sink answers `stop`, the child's process group is killed and
// reaped at once and the run succeeds with `stopped` set; when `cancel` is
// cancelled, the same with `cancelled` set.
std::expected<ProcessOutput, IoError> run_streaming(ProcessCommand command, std::chrono::milliseconds limit,
                                                    const OutputSink& sink, const CancelHandle* cancel = nullptr);

// Puts SIGCHLD back to its default action. A parent may start us with it
// ignored (the setting survives exec); the kernel then reaps every child
// itself and no exit code can be read. Called first thing at start.
void restore_child_signal_default();

// Looks a bare program name up in the absolute entries of PATH. Empty when
// it is not there.
std::string find_program(const std::string& name);

// What Linux lets one exec carry: each argument at most `one_argument`
// bytes (32 pages less its NUL), and the program, the arguments and the
// environment, each with its NUL and its pointer, at most `whole` bytes in
// all (a quarter of the stack limit, never above 6 MiB).
struct ExecLimits {
  std::size_t one_argument = 0;
  std::size_t whole = 0;
};
ExecLimits exec_limits();

// The bytes of `whole` that starting the command takes, its environment as
// the child gets it included.
std::size_t exec_bytes(const ProcessCommand& command);

}  // namespace bw
