#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "core/git/process.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ProcessCommand sh(const std::string& script, std::string cwd = "") {
  return ProcessCommand{"/bin/sh", {"-c", script}, std::move(cwd), {}};
}

// A killed process whose parent is gone may linger as a zombie until
// something reaps it; it no longer runs, so it counts as dead.
bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  if (!(stat >> pid_field >> name >> state)) return false;
  return state != "Z" && state != "X";
}

pid_t read_pid(const std::string& path) {
  std::ifstream in(path);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST(ProcessTest, ExitCodesAndOutputsAreData) {
  auto out = run_with_timeout(sh("printf out; printf err >&2; exit 3"), 5s);
  ASSERT_TRUE(out.has_value()) << out.error().text;
  EXPECT_EQ(out->code, 3);
  EXPECT_EQ(out->stdout_bytes, "out");
  EXPECT_EQ(out->stderr_bytes, "err");
}

long max_resident_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A capped output keeps its first and last bytes exactly and counts the
// rest, which is read as it comes and never held: a child writing without
// end costs no memory beyond the cap. Standard output stays whole, and so
// does an output that fits.
TEST(ProcessTest, ACappedErrorOutputKeepsItsEndsAndHoldsNothingElse) {
  struct Case {
    const char* what;
    std::string script;
    OutputCap cap;
    std::string want;
    std::size_t left_out;
  } cases[] = {
      {"fits exactly", "printf 0123456789 >&2", {4, 6}, "0123456789", 0},
      {"one byte over",
       "printf 0123456789x >&2",
       {4, 6},
       "0123"
       "56789x",
       1},
      {"no tail", "printf 0123456789 >&2", {3, 0}, "012", 7},
      {"no head", "printf 0123456789 >&2", {0, 2}, "89", 8},
      {"in many writes",
       "for i in 1 2 3 4 5; do printf abcdefgh >&2; done",
       {5, 5},
       "abcde"
       "defgh",
       30},
      {"uncapped", "printf 0123456789 >&2", {}, "0123456789", 0},
  };
  for (const auto& c : cases) {
    ProcessCommand command = sh(c.script + "; printf out");
    command.stderr_cap = c.cap;
    auto run = run_with_timeout(command, 10s);
    ASSERT_TRUE(run.has_value()) << c.what;
    EXPECT_EQ(run->stderr_bytes, c.want) << c.what;
    EXPECT_EQ(run->stderr_left_out, c.left_out) << c.what;
    EXPECT_EQ(run->stdout_bytes, "out") << c.what;
    command.stderr_cap = c.cap;
    std::string streamed;
    auto streaming = run_streaming(command, 10s, [&](std::string_view chunk) {
      streamed += chunk;
      return StreamControl::more;
    });
    ASSERT_TRUE(streaming.has_value()) << c.what;
    EXPECT_EQ(streaming->stderr_bytes, c.want) << c.what << " (streaming)";
    EXPECT_EQ(streaming->stderr_left_out, c.left_out) << c.what << " (streaming)";
    EXPECT_EQ(streamed, "out") << c.what;
  }

  // 256 MB of error output with a 64 KiB cap at each end.
  constexpr std::size_t kBytes = std::size_t{256} << 20;
  ProcessCommand flood = sh("printf 'first line\\n' >&2; head -c " + std::to_string(kBytes) +
                            " /dev/zero | tr '\\0' x >&2; printf '\\nlast line' >&2");
  flood.stderr_cap = {65536, 65536};
  const long before = max_resident_kib();
  auto run = run_with_timeout(flood, 120s);
  const long grown_mib = (max_resident_kib() - before) / 1024;
  ASSERT_TRUE(run.has_value()) << run.error().text;
  EXPECT_EQ(run->stderr_bytes.size(), 2 * 65536u);
  EXPECT_TRUE(run->stderr_bytes.starts_with("first line\nxxx"));
  EXPECT_TRUE(run->stderr_bytes.ends_with("xxx\nlast line"));
  EXPECT_EQ(run->stderr_left_out, 11 + kBytes + 10 - 2 * 65536);
  EXPECT_LT(grown_mib, 32) << "the run held its error output";
}

TEST(ProcessTest, SignalledChildReportsSignalNumberPlus128) {
  auto out = run_with_timeout(sh("kill -TERM $$"), 5s);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->code, 128 + SIGTERM);
}

TEST(ProcessTest, ArgumentsArriveUnchangedAndStdinIsEmpty) {
  ProcessCommand c{"/bin/sh", {"-c", "printf '%s|' \"$@\"; cat", "sh", "a b", "\"q\"", "", "$HOME"}, "", {}};
  auto out = run_with_timeout(c, 5s);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->stdout_bytes, "a b|\"q\"||$HOME|");
}

// A list handed to git's --stdin reaches the child byte for byte; a file
// that cannot be opened starts nothing.
TEST(ProcessTest, AnInputFileIsWhatTheChildReads) {
  test::TempDir dir;
  test::write_file(dir / "input", std::string("a\0b\nc", 5));
  ProcessCommand c = sh("cat");
  c.stdin_file = dir / "input";
  auto out = run_with_timeout(c, 5s);
  ASSERT_TRUE(out.has_value()) << out.error().text;
  EXPECT_EQ(out->stdout_bytes, std::string("a\0b\nc", 5));
  c.stdin_file = dir / "missing";
  auto missing = run_with_timeout(c, 5s);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, IoErrorKind::other);
}

TEST(ProcessTest, LargeOutputsOnBothPipesDoNotDeadlock) {
  // 20 MB on each stream at once: a reader that drains one pipe at a time
  // would stall the child on the other.
  auto out = run_with_timeout(sh("head -c 20000000 /dev/zero & head -c 20000000 /dev/zero >&2; wait"), 60s);
  ASSERT_TRUE(out.has_value()) << out.error().text;
  EXPECT_EQ(out->code, 0);
  EXPECT_EQ(out->stdout_bytes.size(), 20000000u);
  EXPECT_EQ(out->stderr_bytes.size(), 20000000u);
}

TEST(ProcessTest, FullChunkOnOnePipeThenMoreOnTheOther) {
  // Exactly one read buffer on stdout, then the child blocks writing stderr:
  // a reader that waits for more stdout would hang until the limit.
  for (int round = 0; round < 5; ++round) {
    auto out = run_with_timeout(sh("head -c 65536 /dev/zero; head -c 300000 /dev/zero >&2; echo done"), 20s);
    ASSERT_TRUE(out.has_value()) << out.error().text;
    EXPECT_EQ(out->stdout_bytes.size(), 65536u + 5);
    EXPECT_EQ(out->stderr_bytes.size(), 300000u);
  }
}

TEST(ProcessTest, TimeoutKillsTheWholeGroupAndReturnsWithinGrace) {
  test::TempDir dir;
  const std::string pidfile = dir / "grandchild";
  auto start = Clock::now();
  auto out = run_with_timeout(sh("sleep 30 & echo $! > '" + pidfile + "'; printf partial; sleep 30"), 500ms);
  auto took = Clock::now() - start;
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind, IoErrorKind::timed_out);
  EXPECT_EQ(out.error().text, "process timed out after 0 seconds");
  EXPECT_LT(took, 500ms + kKillGrace + 500ms);
  pid_t grandchild = read_pid(pidfile);
  ASSERT_GT(grandchild, 0);
  // The kill is asynchronous for the kernel; allow it a moment to land.
  for (int i = 0; i < 50 && process_alive(grandchild); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(process_alive(grandchild)) << "grandchild survived the time-out";
}

TEST(ProcessTest, HelperKeepingPipesOpenDoesNotHoldAFinishedRun) {
  test::TempDir dir;
  const std::string pidfile = dir / "helper";
  auto start = Clock::now();
  // The helper inherits stdout and outlives the child, like a credential cache.
  auto out = run_with_timeout(sh("sleep 20 & echo $! > '" + pidfile + "'; printf done"), 30s);
  auto took = Clock::now() - start;
  ASSERT_TRUE(out.has_value()) << out.error().text;
  EXPECT_EQ(out->code, 0);
  EXPECT_EQ(out->stdout_bytes, "done");
  EXPECT_LT(took, kDrainAfterExit + 2s);
  pid_t helper = read_pid(pidfile);
  if (helper > 0) ::kill(helper, SIGKILL);
}

// Collects what a streaming run hands over; stops once `stop_after` bytes
// have arrived (0: never).
struct Collected {
  std::string bytes;
  int chunks = 0;
  std::size_t stop_after = 0;
  OutputSink sink() {
    return [this](std::string_view chunk) {
      bytes.append(chunk);
      ++chunks;
      return stop_after > 0 && bytes.size() >= stop_after ? StreamControl::stop : StreamControl::more;
    };
  }
};

TEST(ProcessStreaming, OutputArrivesInOrderWithTheExitCodeAndStandardError) {
  Collected got;
  // Much more than one pipe's worth, so it arrives in many pieces.
  auto out = run_streaming(sh("i=0; while [ $i -lt 20000 ]; do echo line$i; i=$((i+1)); done; printf err >&2; exit 4"),
                           10s, got.sink());
  ASSERT_TRUE(out.has_value()) << out.error().text;
  EXPECT_EQ(out->code, 4);
  EXPECT_FALSE(out->stopped);
  EXPECT_TRUE(out->stdout_bytes.empty());
  EXPECT_EQ(out->stderr_bytes, "err");
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "line" + std::to_string(i) + "\n";
  EXPECT_EQ(got.bytes, expected);
  EXPECT_GT(got.chunks, 1);
}

TEST(ProcessStreaming, AStopEndsTheWholeGroupAndCountsAsSuccess) {
  test::TempDir dir;
  const std::string pidfile = dir / "grandchild";
  Collected got;
  got.stop_after = 100000;
  // Endless output from a grandchild too: nothing ends by itself.
  auto out = run_streaming(sh("sleep 60 & echo $! > '" + pidfile + "'; yes streamed"), 60s, got.sink());
  ASSERT_TRUE(out.has_value()) << out.error().text;
  EXPECT_TRUE(out->stopped);
  EXPECT_GE(got.bytes.size(), 100000u);
  EXPECT_TRUE(got.bytes.starts_with("streamed\nstreamed\n"));
  pid_t grandchild = read_pid(pidfile);
  ASSERT_GT(grandchild, 0);
  for (int i = 0; i < 50 && process_alive(grandchild); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(process_alive(grandchild)) << "the group outlived the stop";
}

TEST(ProcessStreaming, ACancelFromAnotherThreadEndsTheWholeGroupAtOnce) {
  test::TempDir dir;
  const std::string pidfile = dir / "grandchild";
  CancelHandle cancel;
  Collected got;
  std::optional<std::expected<ProcessOutput, IoError>> out;
  // Quiet after its first line: only the cancel can wake the reader.
  std::thread run([&] {
    out = run_streaming(sh("sleep 60 & echo $! > '" + pidfile + "'; echo ready; wait"), 60s, got.sink(), &cancel);
  });
  while (read_pid(pidfile) <= 0 || !process_alive(read_pid(pidfile))) std::this_thread::sleep_for(5ms);
  pid_t grandchild = read_pid(pidfile);
  cancel.cancel();
  run.join();
  ASSERT_TRUE(out && out->has_value()) << (out ? (*out).error().text : "no answer");
  EXPECT_TRUE((*out)->cancelled);
  EXPECT_FALSE((*out)->stopped);
  // The runner reaped the child before it returned; the grandchild got the
  // same SIGKILL, so it is gone or a zombie of init by now.
  for (int i = 0; i < 50 && process_alive(grandchild); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(process_alive(grandchild)) << "the group outlived the cancel";
}

TEST(ProcessStreaming, AnAlreadyCancelledHandleStartsNothing) {
  test::TempDir dir;
  CancelHandle cancel;
  cancel.cancel();
  cancel.cancel();  // a second cancel is harmless
  Collected got;
  auto out = run_streaming(sh("touch '" + (dir / "ran") + "'"), 5s, got.sink(), &cancel);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->cancelled);
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

TEST(ProcessStreaming, TimeLimitHoldsAlsoForAChildThatClosedItsOutputs) {
  for (const char* script : {"printf partial; sleep 30", "exec >&- 2>&-; sleep 30"}) {
    Collected got;
    auto start = Clock::now();
    auto out = run_streaming(sh(script), 300ms, got.sink());
    ASSERT_FALSE(out.has_value()) << script;
    EXPECT_EQ(out.error().kind, IoErrorKind::timed_out) << script;
    EXPECT_LT(Clock::now() - start, 300ms + kKillGrace) << script;
  }
}

TEST(ProcessStreaming, StartFailuresAreThoseOfTheWholeRun) {
  Collected got;
  auto out = run_streaming(ProcessCommand{"brimwater-no-such-program", {}, "", {}}, 5s, got.sink());
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind, IoErrorKind::not_found);
  EXPECT_EQ(got.chunks, 0);
}

TEST(ProcessTest, StartFailuresAreClear) {
  auto missing = run_with_timeout(ProcessCommand{"brimwater-no-such-program", {}, "", {}}, 5s);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, IoErrorKind::not_found);

  auto no_folder = run_with_timeout(sh("true", "/nonexistent/brimwater-folder"), 5s);
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error().kind, IoErrorKind::other);
  EXPECT_NE(no_folder.error().text.find("/nonexistent/brimwater-folder"), std::string::npos);

  auto nul = run_with_timeout(ProcessCommand{"/bin/sh", {"-c", std::string("echo a\0b", 8)}, "", {}}, 5s);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().kind, IoErrorKind::other);
  EXPECT_NE(nul.error().text.find("NUL"), std::string::npos);
}

TEST(ProcessTest, ProgramIsNeverTakenFromARelativePathEntry) {
  test::TempDir dir;
  const std::string fake = dir / "brimwater-fake-tool";
  test::write_file(fake, "#!/bin/sh\necho fake\n");
  ::chmod(fake.c_str(), 0755);
  const char* old = std::getenv("PATH");
  std::string saved = old ? old : "";
  std::optional<test::ScopedEnv> path(std::in_place, "PATH", ".:" + saved);
  auto out = run_with_timeout(ProcessCommand{"brimwater-fake-tool", {}, dir.path(), {}}, 5s);
  path.emplace("PATH", dir.path() + ":" + saved);
  auto found = run_with_timeout(ProcessCommand{"brimwater-fake-tool", {}, "", {}}, 5s);
  path.reset();
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind, IoErrorKind::not_found);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->stdout_bytes, "fake\n");
}

TEST(ProcessTest, EnvironmentIsInheritedWithOverridesOnTop) {
  test::ScopedEnv inherited("BRIMWATER_TEST_INHERITED", "kept");
  test::ScopedEnv replaced("BRIMWATER_TEST_REPLACED", "old");
  ProcessCommand c = sh("echo $BRIMWATER_TEST_INHERITED $BRIMWATER_TEST_REPLACED; tty >/dev/null 2>&1 || echo no-tty");
  c.env = {{"BRIMWATER_TEST_REPLACED", "new"}};
  auto out = run_with_timeout(c, 5s);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->stdout_bytes, "kept new\nno-tty\n");
}

TEST(ProcessTest, UnsetNamesAndPrefixesAreRemovedFromTheChild) {
  test::ScopedEnv gone("BRIMWATER_TEST_GONE", "x");
  test::ScopedEnv prefix_1("BRIMWATER_TEST_PREFIX_1", "y");
  test::ScopedEnv prefixed("BRIMWATER_TEST_PREFIXED", "kept");
  ProcessCommand c = sh("echo ${BRIMWATER_TEST_GONE-unset} ${BRIMWATER_TEST_PREFIX_1-unset} $BRIMWATER_TEST_PREFIXED");
  c.unset = {"BRIMWATER_TEST_GONE", "BRIMWATER_TEST_PREFIX_*"};
  auto out = run_with_timeout(c, 5s);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->stdout_bytes, "unset unset kept\n");
}

// Restores the signal action on every way out of a test.
struct ChildSignalIgnored {
  ChildSignalIgnored() { ::signal(SIGCHLD, SIG_IGN); }
  ~ChildSignalIgnored() { restore_child_signal_default(); }
};

TEST(ProcessTest, IgnoredChildSignalNeverPassesForExitCodeZero) {
  {
    // Inherited "ignore" makes the kernel reap the child: the code is lost,
    // and the run must fail rather than report 0.
    ChildSignalIgnored ignored;
    auto lost = run_with_timeout(sh("exit 3"), 5s);
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().text, "process waiter stopped unexpectedly");
  }
  ChildSignalIgnored ignored;
  restore_child_signal_default();  // what start-up does
  auto out = run_with_timeout(sh("exit 3"), 5s);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->code, 3);
}

}  // namespace
}  // namespace bw
