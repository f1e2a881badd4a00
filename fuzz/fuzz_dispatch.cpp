// The dispatcher with arbitrary JSON: the first byte picks a command, the
// rest is its argument body (any JSON value, or the bytes as a string when
// they are not JSON). Every call must be answered exactly once, with a JSON
// text that parses back.
//
// Only commands that change nothing are offered, and git is kept out of
// reach (PATH names an empty folder, the working folder is an empty temporary
// one), so no input can touch a file: the runs end as "spawn" failures after
// the handlers have read and checked their arguments.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands/dispatch.hpp"

namespace {

constexpr std::string_view kReadOnly[] = {
    "get_status",     "get_diff",         "get_file_versions", "compare_refs",     "list_tree",
    "head_is_pushed", "list_branches",    "ahead_behind",      "operation_state",  "get_log",
    "file_log",       "unpushed_commits", "commit_files",      "commit_file_diff", "list_stashes",
    "list_tags",      "open_repo_window", "reveal_path",       "open_path",
};

struct World {
  std::vector<bw::CommandRow> table;
  std::vector<std::string> names;
  bw::TaskPool pool{4};
  bw::Dispatcher* dispatcher = nullptr;

  World() {
    char folder[] = "/tmp/bw-fuzz-dispatch-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) __builtin_trap();
    setenv("PATH", folder, 1);
    setenv("HOME", folder, 1);
    for (const auto& row : bw::command_table())
      for (auto name : kReadOnly)
        if (row.name == name) table.push_back(row);
    for (const auto& row : table) names.emplace_back(row.name);
    names.emplace_back("no_such_command");
    dispatcher = new bw::Dispatcher(pool, bw::ShellOperations{}, table);
  }
};

World& world() {
  static World* w = new World();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  World& w = world();
  const std::string& name = w.names[data[0] % w.names.size()];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  bw::Json body = bw::Json::parse(text, nullptr, false);
  if (body.is_discarded()) body = bw::Json(text);

  auto answered = std::make_shared<std::promise<bw::EncodedReply>>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  bool accepted = w.dispatcher->dispatch_command(name, std::move(body), [answered, calls](bw::EncodedReply reply) {
    if (calls->fetch_add(1) != 0) __builtin_trap();  // answered twice
    answered->set_value(std::move(reply));
  });
  if (!accepted) return 0;  // not built yet, or unknown: "Command ... not found"
  bw::EncodedReply reply = answered->get_future().get();
  bw::Json back = bw::Json::parse(reply.json, nullptr, false);
  if (back.is_discarded()) __builtin_trap();
  return 0;
}
