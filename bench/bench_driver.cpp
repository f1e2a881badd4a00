// brimwater-bench: times our commands through brimwater-dispatch against the
// raw git runs they wrap, side by side in one process.
//
//   brimwater-bench PLAN.json RESULTS.json
//
// The plan (written by scripts/bench.sh) names the dispatch program and a list
// of cases. A case has one or more requests and, for each request, the git
// runs it makes (program, arguments, folder, the environment the runner sets).
//   single: per round, ours (one request, until its reply line is read) then
//           raw (its git runs one after the other).
//           A case may carry "reset": runs made, untimed, before each side
//           of each round, so a command that changes its repository finds
//           the same state every time.
//   versus: per round, all requests at once through the dispatch process,
//           then all "baseline" requests at once the same way, each side
//           after the case's resets: a read against the same reads without
//           one of them.
//   batch:  per round, all requests at once through one dispatch process,
//           the raw runs of all requests at once, then each request's raw
//           runs alone (for the slowest single command and the serial sum).
// Warm-up rounds come first and are not kept. Replies are checked (an "err"
// reply marks the case) after the clock has stopped.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void die(const std::string& text) {
  std::cerr << "brimwater-bench: " << text << "\n";
  std::exit(2);
}

struct GitRun {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::string> env;  // full environment, "K=V"
};

std::vector<std::string> base_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

std::vector<std::string> with_overrides(const Json& overrides) {
  std::vector<std::string> env = base_environment();
  for (const auto& [key, value] : overrides.items()) {
    std::string prefix = key + "=";
    std::erase_if(env, [&](const std::string& item) { return item.starts_with(prefix); });
    env.push_back(prefix + value.get<std::string>());
  }
  return env;
}

std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& item : items) out.push_back(item.data());
  out.push_back(nullptr);
  return out;
}

// Runs one child to its end, reading both pipes as our runner does; answers
// the bytes of standard output.
std::size_t run_to_end(GitRun run) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!run.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.cwd.c_str());
  std::vector<std::string> argv{run.program};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  auto c_argv = c_strings(argv);
  auto c_env = c_strings(run.env);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, run.program.c_str(), &actions, nullptr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (rc != 0) die("cannot start " + run.program + ": " + std::strerror(rc));

  std::size_t bytes = 0;
  std::vector<char> buffer(1 << 16);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      die("poll failed");
    }
    for (auto& fd : fds) {
      if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fd.fd, buffer.data(), buffer.size());
      if (n > 0) {
        if (fd.fd == out[0]) bytes += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        close(fd.fd);
        fd.fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return bytes;
}

// One long-lived brimwater-dispatch process; requests in, reply lines out.
class Dispatch {
 public:
  explicit Dispatch(std::vector<std::string> argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) die("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    auto c_argv = c_strings(argv);
    int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, c_argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) die("cannot start " + argv[0] + ": " + std::strerror(rc));
    to_ = in[1];
    from_ = out[0];
  }

  pid_t pid() const { return pid_; }

  ~Dispatch() {
    close(to_);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(from_);
  }

  void send(const std::string& lines) {
    std::size_t done = 0;
    while (done < lines.size()) {
      ssize_t n = write(to_, lines.data() + done, lines.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) die("brimwater-dispatch stopped reading");
      done += static_cast<std::size_t>(n);
    }
  }

  std::string read_line() {
    for (;;) {
      auto end = pending_.find('\n', scanned_);
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        scanned_ = 0;
        return line;
      }
      scanned_ = pending_.size();
      char buffer[1 << 16];
      ssize_t n = read(from_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) die("brimwater-dispatch ended before answering");
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = 0;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
  std::size_t scanned_ = 0;
};

struct Request {
  std::string line_without_id;  // {"cmd":...,"args":...}
  std::vector<GitRun> runs;
};

struct Checked {
  bool ok = true;
  std::string error;
  std::size_t bytes = 0;
};

// Checks one reply line after timing: it must parse and carry "ok".
Checked check_reply(const std::string& line) {
  Checked c;
  c.bytes = line.size();
  Json reply = Json::parse(line, nullptr, false);
  if (reply.is_discarded()) return {false, "reply is not JSON", line.size()};
  if (!reply.contains("ok")) {
    c.ok = false;
    c.error = reply.contains("err") ? reply["err"].dump() : line.substr(0, 200);
  }
  return c;
}

long next_id = 1;

std::string with_id(const Request& request, long id) {
  return "{\"id\":" + std::to_string(id) + "," + request.line_without_id.substr(1) + "\n";
}

long id_of(const std::string& line) {
  // brimwater-dispatch writes the id first: {"id":N,...
  return std::strtol(line.c_str() + 6, nullptr, 10);
}

double time_ours(Dispatch& dispatch, const std::vector<Request>& requests, std::vector<Checked>& checks) {
  std::string lines;
  std::map<long, std::size_t> index;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    long id = next_id++;
    index[id] = i;
    lines += with_id(requests[i], id);
  }
  std::vector<std::string> replies(requests.size());
  auto start = Clock::now();
  dispatch.send(lines);
  for (std::size_t got = 0; got < requests.size(); ++got) {
    std::string line = dispatch.read_line();
    auto it = index.find(id_of(line));
    if (it == index.end()) die("reply with an unknown id: " + line.substr(0, 120));
    replies[it->second] = std::move(line);
  }
  double elapsed = ms_since(start);
  checks.clear();
  for (const auto& reply : replies) checks.push_back(check_reply(reply));
  return elapsed;
}

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
long status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field + ":")) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

// Resets the process's peak resident size to its current one.
bool reset_peak(pid_t pid) {
  std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

double time_raw(const std::vector<GitRun>& runs, std::size_t* bytes = nullptr) {
  auto start = Clock::now();
  std::size_t total = 0;
  for (const auto& run : runs) total += run_to_end(run);
  double elapsed = ms_since(start);
  if (bytes) *bytes = total;
  return elapsed;
}

double time_raw_parallel(const std::vector<Request>& requests) {
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (const auto& request : requests) threads.emplace_back([&request] { time_raw(request.runs); });
  for (auto& t : threads) t.join();
  return ms_since(start);
}

Json samples_json(const std::vector<double>& samples) {
  Json out = Json::array();
  for (double s : samples) out.push_back(std::round(s * 1000.0) / 1000.0);
  return out;
}

GitRun read_run(const Json& run) {
  GitRun g;
  g.program = run.at("program").get<std::string>();
  g.args = run.at("args").get<std::vector<std::string>>();
  g.cwd = run.value("cwd", "");
  g.env = with_overrides(run.value("env", Json::object()));
  return g;
}

std::vector<GitRun> read_resets(const Json& item) {
  std::vector<GitRun> out;
  if (item.contains("reset"))
    for (const auto& run : item.at("reset")) out.push_back(read_run(run));
  return out;
}

void run_resets(const std::vector<GitRun>& resets) {
  for (const auto& run : resets) run_to_end(run);
}

std::vector<Request> read_requests(const Json& item, const char* key = "requests") {
  std::vector<Request> out;
  for (const auto& r : item.at(key)) {
    Request request;
    Json body = Json::object();
    body["cmd"] = r.at("cmd");
    body["args"] = r.at("args");
    request.line_without_id = body.dump();
    for (const auto& run : r.at("runs")) request.runs.push_back(read_run(run));
    out.push_back(std::move(request));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) die("usage: brimwater-bench PLAN.json RESULTS.json");
  std::ifstream plan_file(argv[1]);
  Json plan = Json::parse(plan_file, nullptr, false);
  if (plan.is_discarded()) die("the plan is not JSON");
  int warmup = plan.value("warmup", 3);
  int rounds = plan.value("rounds", 15);
  Dispatch dispatch(plan.at("dispatch").get<std::vector<std::string>>());

  Json results = Json::array();
  for (const auto& item : plan.at("cases")) {
    std::string kind = item.at("kind").get<std::string>();
    auto requests = read_requests(item);
    auto resets = read_resets(item);
    std::vector<Checked> checks;
    Json out = Json::object();
    out["name"] = item.at("name");
    out["fixture"] = item.at("fixture");
    out["kind"] = kind;
    std::cerr << "  " << item.at("name").get<std::string>() << " on " << item.at("fixture").get<std::string>()
              << std::flush;

    if (kind == "single") {
      std::vector<double> ours, raw;
      std::vector<double> growth_mb;
      const bool memory = item.value("memory", false);
      std::size_t raw_bytes = 0;
      for (int round = 0; round < warmup + rounds; ++round) {
        run_resets(resets);
        // How far the command lifts the core's resident size above where
        // it stood: its peak during the request against its size before.
        long before = memory && reset_peak(dispatch.pid()) ? status_kb(dispatch.pid(), "VmRSS") : -1;
        double o = time_ours(dispatch, requests, checks);
        long peak = before >= 0 ? status_kb(dispatch.pid(), "VmHWM") : -1;
        if (round >= warmup && before >= 0 && peak >= 0)
          growth_mb.push_back(static_cast<double>(peak - before) / 1024.0);
        run_resets(resets);
        double r = time_raw(requests[0].runs, &raw_bytes);
        if (round >= warmup) {
          ours.push_back(o);
          raw.push_back(r);
        }
      }
      out["ours_ms"] = samples_json(ours);
      out["raw_ms"] = samples_json(raw);
      out["reply_bytes"] = checks[0].bytes;
      out["raw_stdout_bytes"] = raw_bytes;
      out["git_runs"] = requests[0].runs.size();
      if (memory) out["rss_growth_mb"] = samples_json(growth_mb);
    } else if (kind == "versus") {
      auto baseline = read_requests(item, "baseline");
      std::vector<Checked> baseline_checks;
      std::vector<double> ours, base;
      for (int round = 0; round < warmup + rounds; ++round) {
        run_resets(resets);
        double o = time_ours(dispatch, requests, checks);
        run_resets(resets);
        double b = time_ours(dispatch, baseline, baseline_checks);
        if (round >= warmup) {
          ours.push_back(o);
          base.push_back(b);
        }
      }
      checks.insert(checks.end(), baseline_checks.begin(), baseline_checks.end());
      out["ours_ms"] = samples_json(ours);
      out["raw_ms"] = samples_json(base);
    } else {
      std::vector<double> ours, parallel, slowest, serial;
      std::vector<std::vector<double>> each(requests.size());
      for (int round = 0; round < warmup + rounds; ++round) {
        double o = time_ours(dispatch, requests, checks);
        double p = time_raw_parallel(requests);
        double max_single = 0, sum = 0;
        for (std::size_t i = 0; i < requests.size(); ++i) {
          double t = time_raw(requests[i].runs);
          max_single = std::max(max_single, t);
          sum += t;
          if (round >= warmup) each[i].push_back(t);
        }
        if (round >= warmup) {
          ours.push_back(o);
          parallel.push_back(p);
          slowest.push_back(max_single);
          serial.push_back(sum);
        }
      }
      out["ours_ms"] = samples_json(ours);
      out["raw_parallel_ms"] = samples_json(parallel);
      out["raw_slowest_ms"] = samples_json(slowest);
      out["raw_serial_ms"] = samples_json(serial);
      Json singles = Json::array();
      for (std::size_t i = 0; i < requests.size(); ++i)
        singles.push_back({{"cmd", item["requests"][i]["cmd"]}, {"raw_ms", samples_json(each[i])}});
      out["singles"] = singles;
    }
    Json errors = Json::array();
    for (const auto& c : checks)
      if (!c.ok) errors.push_back(c.error);
    out["errors"] = errors;
    std::cerr << (errors.empty() ? "" : "  (reply was a failure)") << "\n";
    results.push_back(out);
  }
  std::ofstream(argv[2]) << results.dump(1) << "\n";
  return 0;
}
