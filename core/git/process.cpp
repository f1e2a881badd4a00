#include "core/git/process.hpp"

#include "core/git/unique_fd.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

extern char** environ;

namespace bw {

namespace {

using Clock = std::chrono::steady_clock;
using Report = std::expected<ProcessOutput, IoError>;

// The one-shot link between a runner and its waiter. `reaped` guards the
// group kill: the process group id stays ours until the child is reaped.
struct Channel {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  std::optional<Report> report;
  bool reaped = false;
  pid_t pid = -1;
};

IoError other(std::string text) { return {IoErrorKind::other, std::move(text)}; }

IoError timed_out(std::chrono::milliseconds limit) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return {IoErrorKind::timed_out, "process timed out after " + std::to_string(seconds) + " seconds"};
}

std::string errno_text(int err) { return std::strerror(err); }

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

using Fd = UniqueFd;

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

bool is_unset(const ProcessCommand& command, std::string_view name) {
  for (std::string_view pattern : command.unset) {
    if (!pattern.empty() && pattern.back() == '*') {
      if (name.starts_with(pattern.substr(0, pattern.size() - 1))) return true;
    } else if (name == pattern) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> child_environment(const ProcessCommand& command) {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view var(*entry);
    std::string_view name = var.substr(0, var.find('='));
    bool replaced = is_unset(command, name);
    for (const auto& [key, value] : command.env) replaced = replaced || key == name;
    if (!replaced) env.emplace_back(var);
  }
  for (const auto& [key, value] : command.env) env.push_back(key + "=" + value);
  return env;
}

std::int32_t exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits for the child to exit without reaping it, then reaps it under the
// channel's lock so that a concurrent kill never hits a reused pid. Empty when
// the wait fails (the child was reaped elsewhere): its code is unknown, and
// a made-up 0 would turn any failure into success.
std::optional<int> reap(Channel& channel) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(channel.pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(channel.mutex);
  int status = 0;
  pid_t got = -1;
  while ((got = ::waitpid(channel.pid, &status, 0)) < 0 && errno == EINTR) {
  }
  channel.reaped = true;
  if (got != channel.pid) return std::nullopt;
  return status;
}

void send(const std::shared_ptr<Channel>& channel, std::optional<Report> report) {
  {
    std::lock_guard lock(channel->mutex);
    channel->report = std::move(report);
    channel->closed = true;
  }
  channel->changed.notify_all();
}

// Reads a ready, non-blocking pipe until it is empty or `budget` bytes were
// added; false when it has ended (or failed: `failed` set).
bool drain_once(int fd, std::string& buffer, bool& failed, std::size_t budget = SIZE_MAX) {
  constexpr std::size_t kChunk = 65536;
  const std::size_t start = buffer.size();
  for (;;) {
    // Read straight into the buffer's spare room: outputs run to megabytes.
    ssize_t n = 0;
    const std::size_t used = buffer.size();
    buffer.resize_and_overwrite(used + kChunk, [&](char* data, std::size_t) {
      n = ::read(fd, data + used, kChunk);
      return used + static_cast<std::size_t>(n > 0 ? n : 0);
    });
    if (n > 0) {
      if (buffer.size() - start >= budget) return true;
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return true;
    failed = true;
    return false;
  }
}

// Holds an output within its cap. Past the head and the tail (and some room
// to spare, so the tail is moved seldom) the middle goes and is counted;
// `exact` trims to the cap itself, once the output has ended.
void keep_within(std::string& buffer, const OutputCap& cap, std::size_t& left_out, bool exact) {
  if (cap.head == SIZE_MAX || buffer.size() - std::min(buffer.size(), cap.head) <= cap.tail) return;
  const std::size_t spare = exact ? 0 : std::max<std::size_t>(cap.tail, std::size_t{1} << 20);
  if (buffer.size() - cap.head <= cap.tail + spare) return;
  const std::size_t middle = buffer.size() - cap.head - cap.tail;
  buffer.erase(cap.head, middle);
  left_out += middle;
}

// How much one read of a capped output may add before it is trimmed.
constexpr std::size_t kCappedRead = std::size_t{1} << 20;

enum class Pumped : std::uint8_t { ended, failed, stopped, expired, cancelled };

// Reads both outputs until they end, the child has exited and its pipes are
// drained (at most kDrainAfterExit more), the deadline passes, or `sink`
// asks to stop, or `cancel` is cancelled. Standard output goes to `sink`
// chunk by chunk when there is one, else into `output`; standard error is
// held within `err_cap`. Never reaps the child.
Pumped pump(pid_t pid, Fd& out, Fd& err, ProcessOutput& output, const OutputSink* sink,
            std::optional<Clock::time_point> deadline, const OutputCap& err_cap, const CancelHandle* cancel = nullptr) {
  // Readable once the child has exited; it does not reap it.
  Fd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  bool failed = false;
  bool exited = false;
  Clock::time_point drain_deadline{};
  auto left_ms = [](Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
  };

  std::string chunk;
  // With a deadline the exit is awaited too: a child may close its outputs
  // and go on running.
  while ((out.get() >= 0 || err.get() >= 0 || (deadline && !exited)) && !failed) {
    if (cancel && cancel->cancelled()) return Pumped::cancelled;
    pollfd fds[4];
    int count = 0;
    int out_index = -1, err_index = -1, exit_index = -1;
    if (out.get() >= 0) fds[out_index = count++] = {out.get(), POLLIN, 0};
    if (err.get() >= 0) fds[err_index = count++] = {err.get(), POLLIN, 0};
    if (!exited && exit_fd.get() >= 0) fds[exit_index = count++] = {exit_fd.get(), POLLIN, 0};
    // Only wakes the poll; the flag above decides.
    if (cancel && cancel->wake_fd() >= 0) fds[count++] = {cancel->wake_fd(), POLLIN, 0};

    int timeout_ms = -1;
    if (exited) {
      timeout_ms = left_ms(drain_deadline);
      if (timeout_ms == 0) break;
    } else if (exit_fd.get() < 0) {
      timeout_ms = 50;  // no pidfd: look for the exit now and then
    }
    // A handle without a descriptor: look at its flag now and then.
    if (cancel && cancel->wake_fd() < 0) timeout_ms = timeout_ms < 0 ? 50 : std::min(timeout_ms, 50);
    if (deadline) {
      int until_deadline = left_ms(*deadline);
      if (until_deadline == 0) return Pumped::expired;
      timeout_ms = timeout_ms < 0 ? until_deadline : std::min(timeout_ms, until_deadline);
    }

    int ready = ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (out_index >= 0 && (fds[out_index].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (sink == nullptr) {
        if (!drain_once(out.get(), output.stdout_bytes, failed)) out.reset();
      } else {
        // One chunk at a time, so the reader's memory stays its own choice.
        chunk.clear();
        bool open = drain_once(out.get(), chunk, failed, 1);
        if (!chunk.empty() && (*sink)(chunk) == StreamControl::stop) return Pumped::stopped;
        if (!open) out.reset();
      }
    }
    if (err_index >= 0 && (fds[err_index].revents & (POLLIN | POLLHUP | POLLERR))) {
      // A capped output is trimmed between reads, so it never grows far
      // past its cap while a child keeps writing.
      const std::size_t budget = err_cap.head == SIZE_MAX ? SIZE_MAX : kCappedRead;
      const bool open = drain_once(err.get(), output.stderr_bytes, failed, budget);
      keep_within(output.stderr_bytes, err_cap, output.stderr_left_out, false);
      if (!open) err.reset();
    }
    bool now_exited = exit_index >= 0 && (fds[exit_index].revents & POLLIN);
    if (!exited && exit_fd.get() < 0) {
      siginfo_t info{};
      now_exited =
          ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
    if (now_exited && !exited) {
      exited = true;
      drain_deadline = Clock::now() + kDrainAfterExit;
    }
  }
  keep_within(output.stderr_bytes, err_cap, output.stderr_left_out, true);
  return failed ? Pumped::failed : Pumped::ended;
}

}  // namespace

// Body of the waiter thread: reads both outputs to their end, waits for the
// child and reports once.
static void process_waiter(std::shared_ptr<Channel> channel, Fd out, Fd err, OutputCap err_cap) {
  ProcessOutput output;
  bool failed = pump(channel->pid, out, err, output, nullptr, std::nullopt, err_cap) == Pumped::failed;
  std::optional<int> status = reap(*channel);
  if (failed || !status) {
    send(channel, std::nullopt);
    return;
  }
  output.code = exit_code(*status);
  send(channel, Report(std::move(output)));
}

std::string find_program(const std::string& name) {
  auto runnable = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return {};
  if (name.front() == '/') return runnable(name) ? name : std::string();
  if (name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::string_view entries = path != nullptr ? path : "";
  std::size_t pos = 0;
  while (pos <= entries.size()) {
    std::size_t end = entries.find(':', pos);
    if (end == std::string_view::npos) end = entries.size();
    std::string_view dir = entries.substr(pos, end - pos);
    // Only absolute entries: an empty or relative one would mean the working
    // folder, which is the repository.
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate(dir);
      candidate += '/';
      candidate += name;
      if (runnable(candidate)) return candidate;
    }
    pos = end + 1;
  }
  return {};
}

ExecLimits exec_limits() {
  const long page = ::sysconf(_SC_PAGESIZE);
  const long arg_max = ::sysconf(_SC_ARG_MAX);
  constexpr std::size_t kCeiling = std::size_t{6} << 20;  // the kernel's cap with an unlimited stack
  ExecLimits limits;
  limits.one_argument = static_cast<std::size_t>(page > 0 ? page : 4096) * 32 - 1;
  limits.whole = arg_max > 0 ? std::min(static_cast<std::size_t>(arg_max), kCeiling) : std::size_t{128} << 10;
  return limits;
}

std::size_t exec_bytes(const ProcessCommand& command) {
  // The kernel copies the resolved program path too; count the longest one.
  std::size_t bytes = PATH_MAX;
  bytes += command.program.size() + 1 + sizeof(char*);
  for (const auto& arg : command.args) bytes += arg.size() + 1 + sizeof(char*);
  for (const auto& var : child_environment(command)) bytes += var.size() + 1 + sizeof(char*);
  return bytes;
}

namespace {

struct Started {
  pid_t pid = -1;
  Fd out;
  Fd err;
};

// Checks and starts the prepared process with both outputs on pipes.
std::expected<Started, IoError> start(ProcessCommand& command) {
  if (has_nul(command.program) || has_nul(command.cwd) || has_nul(command.stdin_file)) {
    return std::unexpected(other("the program, working folder or input file holds a NUL byte"));
  }
  for (const auto& arg : command.args) {
    if (has_nul(arg)) return std::unexpected(other("an argument holds a NUL byte"));
  }
  for (const auto& [key, value] : command.env) {
    if (has_nul(key) || has_nul(value) || key.find('=') != std::string::npos) {
      return std::unexpected(other("an environment variable is malformed"));
    }
  }

  std::string program = find_program(command.program);
  if (program.empty()) {
    return std::unexpected(IoError{IoErrorKind::not_found, command.program + ": program not found"});
  }
  if (!command.cwd.empty()) {
    struct stat st {};
    if (::stat(command.cwd.c_str(), &st) != 0) {
      return std::unexpected(
          other("the working folder " + command.cwd + " does not exist (" + errno_text(errno) + ")"));
    }
    if (!S_ISDIR(st.st_mode)) return std::unexpected(other("the working folder " + command.cwd + " is not a folder"));
  }

  Fd out_read, out_write, err_read, err_write;
  if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
    return std::unexpected(other("could not create pipes: " + errno_text(errno)));
  }
  // Our ends never block: a read that empties one pipe must not wait there
  // while the child is stuck writing to the other.
  for (int fd : {out_read.get(), err_read.get()}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string& input = command.stdin_file.empty() ? std::string("/dev/null") : command.stdin_file;
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
  if (!command.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.cwd.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t no_signals, defaults;
  sigemptyset(&no_signals);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A session of its own: no controlling terminal to prompt on, and a process
  // group that a time-out can end as a whole.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env = child_environment(command);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& var : env) envp.push_back(var.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(command.program.data());
  for (auto& arg : command.args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  out_write.reset();
  err_write.reset();
  if (rc != 0) {
    std::string where = command.cwd.empty() ? std::string() : " in " + command.cwd;
    return std::unexpected(other("could not start " + program + where + ": " + errno_text(rc)));
  }
  return Started{pid, std::move(out_read), std::move(err_read)};
}

// Ends the child's group and reaps it. We are its only reaper, so its
// process group id is still ours here.
int kill_and_reap(pid_t pid) {
  ::killpg(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::expected<ProcessOutput, IoError> run_with_timeout(ProcessCommand command, std::chrono::milliseconds limit) {
  auto started = start(command);
  if (!started) return std::unexpected(std::move(started.error()));
  const pid_t pid = started->pid;
  auto channel = std::make_shared<Channel>();
  channel->pid = pid;
  try {
    std::thread(process_waiter, channel, std::move(started->out), std::move(started->err), command.stderr_cap).detach();
  } catch (const std::system_error& e) {
    kill_and_reap(pid);
    return std::unexpected(other(std::string("could not start the process waiter: ") + e.what()));
  }

  std::unique_lock lock(channel->mutex);
  if (channel->changed.wait_for(lock, limit, [&] { return channel->closed; })) {
    if (channel->report) return std::move(*channel->report);
    return std::unexpected(other("process waiter stopped unexpectedly"));
  }
  // Over the limit: end the whole group while its id is still ours, give
  // the waiter a short grace, and report the time-out whatever it says.
  if (!channel->reaped) ::killpg(pid, SIGKILL);
  channel->changed.wait_for(lock, kKillGrace, [&] { return channel->closed; });
  return std::unexpected(timed_out(limit));
}

CancelHandle::CancelHandle() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelHandle::~CancelHandle() {
  if (fd_ >= 0) ::close(fd_);
}

void CancelHandle::cancel() {
  if (cancelled_.exchange(true)) return;
  if (fd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
  }
}

std::expected<ProcessOutput, IoError> run_streaming(ProcessCommand command, std::chrono::milliseconds limit,
                                                    const OutputSink& sink, const CancelHandle* cancel) {
  if (cancel && cancel->cancelled()) {
    ProcessOutput output;
    output.cancelled = true;
    return output;
  }
  auto started = start(command);
  if (!started) return std::unexpected(std::move(started.error()));
  const pid_t pid = started->pid;
  ProcessOutput output;
  // The calling thread reads and reaps: nobody else can reap the child, so
  // the group kill below never reaches a reused id, and the sink is never
  // called after we return.
  Pumped pumped = Pumped::failed;
  try {
    pumped = pump(pid, started->out, started->err, output, &sink, Clock::now() + limit, command.stderr_cap, cancel);
  } catch (...) {
    kill_and_reap(pid);  // a sink that throws leaves no child behind
    throw;
  }
  switch (pumped) {
    case Pumped::ended:
      break;
    case Pumped::stopped:
    case Pumped::cancelled:
      started->out.reset();
      started->err.reset();
      kill_and_reap(pid);
      output.stderr_bytes.clear();
      (pumped == Pumped::stopped ? output.stopped : output.cancelled) = true;
      return output;
    case Pumped::expired:
      started->out.reset();
      started->err.reset();
      kill_and_reap(pid);
      return std::unexpected(timed_out(limit));
    case Pumped::failed:
      kill_and_reap(pid);
      return std::unexpected(other("reading the process's output failed"));
  }
  int status = 0;
  pid_t got = -1;
  while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // Reaped elsewhere: the code is unknown, and a made-up 0 would pass for success.
  if (got != pid) return std::unexpected(other("the process's exit code could not be read"));
  output.code = exit_code(status);
  return output;
}

void restore_child_signal_default() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGCHLD, &action, nullptr);
}

}  // namespace bw
