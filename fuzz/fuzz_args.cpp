// Fuzzes the argument readers with arbitrary JSON bodies: every reader must
// answer a value or its failure text, never crash or throw.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/commands/command.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // First line: the key to read; the rest: the body.
  auto newline = input.find('\n');
  std::string key = newline == std::string::npos ? "repoPath" : input.substr(0, newline);
  std::string text = newline == std::string::npos ? input : input.substr(newline + 1);
  bw::Json body = bw::Json::parse(text, nullptr, false);
  if (body.is_discarded()) body = bw::Json(text);
  bw::CommandArgs args("fuzz_command", body);
  auto check = [](const auto& read) {
    if (!read) {
      const std::string& failure = read.error();
      if (failure.rfind("invalid args `", 0) != 0) __builtin_trap();
      bw::Json(failure).dump(-1, ' ', false, bw::Json::error_handler_t::replace);
    }
  };
  check(args.text(key));
  check(args.boolean(key));
  check(args.u32(key));
  check(args.i64(key));
  check(args.optional_text(key));
  if (body.is_object())
    for (auto& [name, value] : body.items()) {
      check(args.u32(name));
      check(args.text(name));
      (void)bw::describe_json_value(value);
    }
  return 0;
}
