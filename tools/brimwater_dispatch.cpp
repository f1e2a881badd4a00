// brimwater-dispatch: sends JSON commands to the program's dispatcher without
// a window, for benchmarks, fuzzing and scripted checks.
//
//   stdin:  {"id": ANY, "cmd": "get_status", "args": {"repoPath": "/r"}}   (one a line)
//   stdout: {"id": ANY, "ok": VALUE}  or  {"id": ANY, "err": VALUE}         (as answers come)
//
// The immediate commands need a window and are refused here.
//
// Options, for scripted checks that provoke time-outs: --read-limit-ms=N and
// --change-limit-ms=N replace the 120 s and 1200 s limits of git runs.
// --commands prints the command table with each command's argument keys (as
// JSON) and exits.
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "core/commands/dispatch.hpp"
#include "core/git/gh.hpp"
#include "core/git/process.hpp"
#include "core/git/runner.hpp"

namespace {

std::mutex out_mutex;
std::mutex count_mutex;
std::condition_variable all_answered;
std::size_t in_flight = 0;

void print(const bw::Json& id, const bw::EncodedReply& reply) {
  // The reply is written as it stands: a copy of a large one costs more than the line's other parts.
  std::string head =
      "{\"id\":" + id.dump(-1, ' ', false, bw::Json::error_handler_t::replace) + (reply.ok ? ",\"ok\":" : ",\"err\":");
  std::lock_guard lock(out_mutex);
  std::fwrite(head.data(), 1, head.size(), stdout);
  std::fwrite(reply.json.data(), 1, reply.json.size(), stdout);
  std::fwrite("}\n", 1, 2, stdout);
  std::fflush(stdout);
}

bw::EncodedReply failure(const std::string& text) { return bw::encode_reply(bw::Reply::failure(bw::Json(text))); }

// The value of `--name=N` in `arg`, or -1 when `arg` is not that option.
long long option_value(std::string_view arg, std::string_view name) {
  if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=') return -1;
  std::string_view digits = arg.substr(name.size() + 1);
  long long value = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value <= 0) return -2;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  bw::restore_child_signal_default();
  std::ios::sync_with_stdio(false);
  auto read_limit = std::chrono::milliseconds(bw::kReadOnlyLimit);
  auto change_limit = std::chrono::milliseconds(bw::kChangingLimit);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--commands") {
      std::string table = bw::command_table_json().dump(2);
      std::printf("%s\n", table.c_str());
      return 0;
    }
    long long read = option_value(argv[i], "--read-limit-ms");
    long long change = option_value(argv[i], "--change-limit-ms");
    long long gh = option_value(argv[i], "--gh-limit-ms");
    if (gh > 0) {
      bw::set_gh_time_limit(std::chrono::milliseconds(gh));
    } else if (read > 0) {
      read_limit = std::chrono::milliseconds(read);
    } else if (change > 0) {
      change_limit = std::chrono::milliseconds(change);
    } else {
      std::fprintf(stderr,
                   "brimwater-dispatch: unknown option %s (takes --read-limit-ms=N, --change-limit-ms=N, "
                   "--gh-limit-ms=N, --commands)\n",
                   argv[i]);
      return 2;
    }
  }
  bw::set_git_time_limits(read_limit, change_limit);
  bw::TaskPool pool;
  bw::Dispatcher dispatcher(pool, bw::ShellOperations{});

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    bw::Json request = bw::Json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
      print(nullptr, failure("Each line must be one JSON object {\"id\", \"cmd\", \"args\"}."));
      continue;
    }
    bw::Json id = request.contains("id") ? request["id"] : bw::Json(nullptr);
    if (!request.contains("cmd") || !request["cmd"].is_string()) {
      print(id, failure("The request has no \"cmd\" text."));
      continue;
    }
    std::string cmd = request["cmd"].get<std::string>();
    bw::Json args = request.contains("args") ? request["args"] : bw::Json::object();
    {
      std::lock_guard lock(count_mutex);
      ++in_flight;
    }
    auto done = [id](bw::EncodedReply reply) {
      print(id, reply);
      std::lock_guard lock(count_mutex);
      if (--in_flight == 0) all_answered.notify_all();
    };
    if (!dispatcher.dispatch_command(cmd, std::move(args), done)) done(failure(bw::command_not_found(cmd)));
  }

  std::unique_lock lock(count_mutex);
  all_answered.wait(lock, [] { return in_flight == 0; });
  return 0;
}
