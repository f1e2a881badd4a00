// The one way a record becomes JSON. Each record has a field visitor,
// `visit_fields(record, field)`, beside its struct in its area's header; the
// writers here walk it, so a record's JSON value (to_json) and its one-pass
// text (encode_json) cannot drift apart in keys, order or value forms.
//
// JsonWriter writes JSON text straight into one string, for replies too large
// to build as a JSON value first. Texts come out exactly as nlohmann's dump()
// writes valid UTF-8; invalid UTF-8 becomes U+FFFD, so the output is always
// JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace bw {

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);

class JsonWriter {
 public:
  explicit JsonWriter(std::size_t reserve_bytes = 0) { out_.reserve(reserve_bytes); }

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  // The next value belongs to this key.
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& optional_string(const std::optional<std::string>& text);
  JsonWriter& number(std::int64_t value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);
  void separate() {
    if (need_comma_) out_.push_back(',');
    need_comma_ = true;
  }

  std::string out_;
  bool need_comma_ = false;
};

// A struct with a field visitor: visit_fields(record, field) calls
// field(key, value) for each of its fields, in the order the page sees them.
template <class T>
concept Record = requires(const T& record) {
  visit_fields(record, [](std::string_view, const auto&) {});
};

// What the writers take: texts, booleans, integers, optionals (null when
// empty), lists and records, nested in any way.
template <class T>
struct is_json_field : std::bool_constant<std::is_same_v<T, bool> || std::is_integral_v<T> ||
                                          std::is_convertible_v<const T&, std::string_view> || Record<T>> {};
template <class T>
struct is_json_field<std::optional<T>> : is_json_field<T> {};
template <class T>
struct is_json_field<std::vector<T>> : is_json_field<T> {};
template <class T>
concept JsonField = is_json_field<T>::value;

namespace json_writer_detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
}  // namespace json_writer_detail

// The value into the streaming writer.
template <JsonField T>
void write_value(JsonWriter& w, const T& value) {
  namespace d = json_writer_detail;
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_integral_v<T>) {
    w.number(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.string(value);
  } else if constexpr (d::is_optional<T>::value) {
    if (value)
      write_value(w, *value);
    else
      w.null();
  } else if constexpr (d::is_vector<T>::value) {
    w.begin_array();
    for (const auto& item : value) write_value(w, item);
    w.end_array();
  } else {
    w.begin_object();
    visit_fields(value, [&w](std::string_view key, const auto& field) {
      w.key(key);
      write_value(w, field);
    });
    w.end_object();
  }
}

// The same value as a JSON tree.
template <JsonField T>
nlohmann::ordered_json to_json(const T& value) {
  namespace d = json_writer_detail;
  if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T>) {
    return value;
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (d::is_optional<T>::value) {
    return value ? to_json(*value) : nlohmann::ordered_json(nullptr);
  } else if constexpr (d::is_vector<T>::value) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : value) out.push_back(to_json(item));
    return out;
  } else {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    visit_fields(value, [&out](std::string_view key, const auto& field) { out[std::string(key)] = to_json(field); });
    return out;
  }
}

// The same value as JSON text in one pass: exactly what to_json(value).dump()
// gives, without building the tree. Areas with large replies add overloads
// that size the buffer first.
template <JsonField T>
std::string encode_json(const T& value, std::size_t reserve_bytes = 0) {
  JsonWriter w(reserve_bytes);
  write_value(w, value);
  return w.take();
}

}  // namespace bw
