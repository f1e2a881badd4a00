// What a command handler sees of a call (its argument readers) and what it
// answers (a JSON value or a failure value).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

using Json = nlohmann::ordered_json;

// The answer to one call. A failure value is a GitError object
// {"kind","message"} or a plain text. A large success may instead carry its
// JSON text already written (`encoded`), which is then sent as it stands.
struct Reply {
  bool ok = true;
  Json value;
  std::optional<std::string> encoded;

  static Reply success(Json value) { return {true, std::move(value), std::nullopt}; }
  // `json` must be one complete JSON text.
  static Reply success_encoded(std::string json) { return {true, nullptr, std::move(json)}; }
  static Reply failure(Json value) { return {false, std::move(value), std::nullopt}; }
  static Reply failure(const GitError& error) { return {false, git_error_to_json(error), std::nullopt}; }

  // The answer as a JSON value, whichever form it carries.
  Json json() const { return encoded ? Json::parse(*encoded) : value; }
};

// Reads the arguments of one call by their camelCase keys. Each reader gives
// the value or the whole failure text "invalid args `KEY` for command `CMD`: ...".
class CommandArgs {
 public:
  template <class T>
  using Read = std::expected<T, std::string>;

  CommandArgs(std::string_view command, const Json& body) : command_(command), body_(body) {}

  std::string_view command() const { return command_; }

  Read<std::string> text(std::string_view key) const;
  Read<bool> boolean(std::string_view key) const;
  Read<std::uint32_t> u32(std::string_view key) const;
  Read<std::int64_t> i64(std::string_view key) const;
  Read<std::optional<std::string>> optional_text(std::string_view key) const;
  // Any JSON value, as given; nullptr when the key is absent.
  const Json* value(std::string_view key) const { return find(key); }

 private:
  const Json* find(std::string_view key) const;
  std::string failure(std::string_view key, const std::string& detail) const;
  std::string missing(std::string_view key) const;

  std::string_view command_;
  const Json& body_;
};

// Describes a JSON value as the argument readers' type details do:
// "boolean `true`", "integer `-1`", "string \"x\"", "map", ...
std::string describe_json_value(const Json& value);

using Handler = Reply (*)(const CommandArgs& args);

// Reads one argument into `var` or answers the call with the reader's failure.
#define BW_ARG(var, read)                                                       \
  auto var##_read = (read);                                                     \
  if (!var##_read) return ::bw::Reply::failure(::bw::Json(var##_read.error())); \
  auto var = std::move(*var##_read)

// Turns a work function's result into the call's answer (to_json of
// core/git/json_writer.hpp).
template <class T>
Reply reply_from(const GitResult<T>& result) {
  if (!result) return Reply::failure(result.error());
  return Reply::success(to_json(*result));
}

inline Reply reply_from(const GitResult<void>& result) {
  if (!result) return Reply::failure(result.error());
  return Reply::success(Json(nullptr));
}

// The same for a large result, written as JSON text in one pass
// (encode_json) instead of being built as a JSON value.
template <class T>
Reply reply_encoded(const GitResult<T>& result) {
  if (!result) return Reply::failure(result.error());
  return Reply::success_encoded(encode_json(*result));
}

// The same for a result that is JSON text already.
inline Reply reply_from_json_text(GitResult<std::string>&& json) {
  if (!json) return Reply::failure(json.error());
  return Reply::success_encoded(std::move(*json));
}

}  // namespace bw
