/*
 * Turns the JSON body of a call into typed values. A reader looks its key up, checks the JSON kind
 * and, for integers, the range, then gives the value or a failure text that names both the key and
 * the command. Nothing is converted between kinds, so the string "5" is refused where a number is
 * expected.
 */
#include <limits>

#include "core/commands/command.hpp"

namespace bw {

namespace {

// Quotes a string as the type details show it: quotes and control
// characters escaped.
std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      // The replace handler behind quoted() puts U+FFFD in place of invalid UTF-8; the default
      // handler would throw while the failure text is being built.
      return "string " + quoted(value.get<std::string>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "bytes";
    case Json::value_t::discarded:
      return "discarded value";
  }
  return "value";
}

// The pointer leads into the body the caller owns, so it must not outlive that body. A body that
// is not an object counts as having no keys. A key holding null is found, which lets the readers
// tell null from absent.
const Json* CommandArgs::find(std::string_view key) const {
  if (!body_.is_object()) return nullptr;
  auto it = body_.find(key);
  return it == body_.end() ? nullptr : &*it;
}

std::string CommandArgs::failure(std::string_view key, const std::string& detail) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + detail;
}

std::string CommandArgs::missing(std::string_view key) const {
  return failure(key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

CommandArgs::Read<std::string> CommandArgs::text(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_string()) {
    return std::unexpected(failure(key, "invalid type: " + describe_json_value(*value) + ", expected a string"));
  }
  return value->get<std::string>();
}

CommandArgs::Read<bool> CommandArgs::boolean(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_boolean()) {
    return std::unexpected(failure(key, "invalid type: " + describe_json_value(*value) + ", expected a boolean"));
  }
  return value->get<bool>();
}

CommandArgs::Read<std::uint32_t> CommandArgs::u32(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  // This test must come first, because is_number_integer() is also true for unsigned values.
  // 4294967295 passes, and 4294967296 is refused as an invalid value, not an invalid type.
  if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
    return std::unexpected(failure(key, "invalid value: " + describe_json_value(*value) + ", expected u32"));
  }
  if (value->is_number_integer()) {
    // A signed integer here is negative.
    auto n = value->get<std::int64_t>();
    // Parsing gives 5 the unsigned kind, but a Json built in code from a signed int keeps the
    // signed kind, so 5 can still arrive here and is accepted. -1 is refused.
    if (n >= 0 && n <= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
      return static_cast<std::uint32_t>(n);
    }
    return std::unexpected(failure(key, "invalid value: " + describe_json_value(*value) + ", expected u32"));
  }
  // Floats end here even when whole: 3.0 is an invalid type, not 3.
  return std::unexpected(failure(key, "invalid type: " + describe_json_value(*value) + ", expected u32"));
}

CommandArgs::Read<std::int64_t> CommandArgs::i64(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  // Unsigned values are kept out of this return because converting one above the i64 maximum would
  // change its value. They get the range check below, where 9223372036854775808 is refused.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(n);
    }
    return std::unexpected(failure(key, "invalid value: " + describe_json_value(*value) + ", expected i64"));
  }
  return std::unexpected(failure(key, "invalid type: " + describe_json_value(*value) + ", expected i64"));
}

CommandArgs::Read<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  const Json* value = find(key);
  // Absent and null both mean no text and succeed; an empty string is a value of its own.
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) {
    return std::unexpected(failure(key, "invalid type: " + describe_json_value(*value) + ", expected a string"));
  }
  return std::optional<std::string>(value->get<std::string>());
}

}  // namespace bw
