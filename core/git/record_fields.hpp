// The keys of the records that have both a JSON value (to_json) and a
// one-pass text (encode_json), written once: both encoders walk these
// visitors, so their keys, order and value forms cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/compare.hpp"
#include "core/git/file_content.hpp"
#include "core/git/files.hpp"
#include "core/git/json_writer.hpp"
#include "core/git/log.hpp"
#include "core/git/status.hpp"

namespace bw {

// Each visitor hands the callback one key and value at a time, and the order of these calls is the
// order of the keys in both outputs. Renaming or moving one changes the JSON that readers get.
template <class V>
void visit_fields(const CommitRef& r, V&& field) {
  field("name", r.name);
  // Passed by name, so the encoders see text rather than the kind's own type.
  field("kind", ref_kind_name(r.kind));
}

template <class V>
void visit_fields(const Commit& c, V&& field) {
  field("hash", c.hash);
  field("short", c.short_hash);
  field("parents", c.parents);
  field("author_name", c.author_name);
  field("author_email", c.author_email);
  field("author_time", c.author_time);
  field("subject", c.subject);
  field("body", c.body);
  // A list of records: the encoders come back to the CommitRef visitor for each entry.
  field("refs", c.refs);
}

template <class V>
void visit_fields(const FileEntry& f, V&& field) {
  field("path", f.path);
  field("status", f.status);
  // Without a value the key still appears, as "orig_path":null.
  field("orig_path", f.orig_path);
}

template <class V>
void visit_fields(const DiffFile& f, V&& field) {
  field("path", f.path);
  field("additions", f.additions);
  field("deletions", f.deletions);
  field("patch", f.patch);
}

// TreeFileView (files.hpp): the same record over the listing's bytes.
template <class R, class V>
requires std::is_same_v<R, TreeFile> || std::is_same_v<R, TreeFileView>
void visit_fields(const R& f, V&& field) {
  field("path", f.path);
  field("status", f.status);
  field("ignored", f.ignored);
  field("is_dir", f.is_dir);
}

template <class V>
void visit_fields(const FileContent& c, V&& field) {
  field("kind", content_kind_name(c.kind));
  field("text", c.text);
  field("data_url", c.data_url);
  field("mime", c.mime);
  field("ext", c.ext);
  // Cast here so that both encoders get the same signed 64-bit integer.
  field("size", static_cast<std::int64_t>(c.size));
  field("no_final_newline", c.no_final_newline);
}

namespace record_fields_detail {
// Both traits match the exact template only. write_value and value_to_json deduce T from a const
// reference, so T carries no const that would miss the match.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
}  // namespace record_fields_detail

// One value in the streaming writer: texts, booleans, integers, optionals
// (null when empty), lists and records.
template <class T>
void write_value(JsonWriter& w, const T& value) {
  namespace d = record_fields_detail;
  // bool must come before the integer branch: is_integral_v<bool> holds too, and a true would be
  // written as a number.
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_integral_v<T>) {
    w.number(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    // Covers std::string and std::string_view alike, which would otherwise fall to the record
    // branch, where no visitor fits them.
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
    // Any type left over is taken as a record and needs a visit_fields overload. Each key goes out
    // just before its value, which may itself be a list or a record.
    w.begin_object();
    visit_fields(value, [&w](std::string_view key, const auto& field) {
      w.key(key);
      write_value(w, field);
    });
    w.end_object();
  }
}

// The same value as a JSON tree.
template <class T>
nlohmann::ordered_json value_to_json(const T& value) {
  namespace d = record_fields_detail;
  if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T>) {
    return value;
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (d::is_optional<T>::value) {
    return value ? value_to_json(*value) : nlohmann::ordered_json(nullptr);
  } else if constexpr (d::is_vector<T>::value) {
    // Made an array up front, so an empty list gives [] and not null.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : value) out.push_back(value_to_json(item));
    return out;
  } else {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // ordered_json keeps keys in insertion order, so they follow the visitor as in write_value;
    // plain nlohmann::json would sort them.
    visit_fields(value,
                 [&out](std::string_view key, const auto& field) { out[std::string(key)] = value_to_json(field); });
    return out;
  }
}

}  // namespace bw
