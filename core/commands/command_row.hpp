// A command row built from its work function: the row names the function and
// its argument keys, and each key's type comes from the function's parameter
// in the same place. The handler reads the keys in order, answers the first
// reader failure as it stands, then calls the function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/commands/command_table.hpp"

namespace bw {

// A key's name as a template argument: task<&read_status, "repoPath">(...).
template <std::size_t N>
struct KeyName {
  char text[N]{};
  constexpr KeyName(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// How the work function's result becomes the answer.
enum class Answer : std::uint8_t {
  value,      // to_json of the result
  encoded,    // written as JSON text in one pass: for large results
  json_text,  // the result is JSON text already
};

namespace row_detail {

// The argument reader for each parameter type a work function may take.
template <class T>
struct Reader;
template <>
struct Reader<std::string> {
  static constexpr ArgType type = ArgType::text;
  static auto read(const CommandArgs& args, std::string_view key) { return args.text(key); }
};
// The text is held for the call and the function sees it as a view.
template <>
struct Reader<std::string_view> : Reader<std::string> {};
template <>
struct Reader<std::optional<std::string>> {
  static constexpr ArgType type = ArgType::optional_text;
  static auto read(const CommandArgs& args, std::string_view key) { return args.optional_text(key); }
};
template <>
struct Reader<bool> {
  static constexpr ArgType type = ArgType::boolean;
  static auto read(const CommandArgs& args, std::string_view key) { return args.boolean(key); }
};
template <>
struct Reader<std::uint32_t> {
  static constexpr ArgType type = ArgType::u32;
  static auto read(const CommandArgs& args, std::string_view key) { return args.u32(key); }
};
// Absent or null: none; otherwise read as a u32 is.
template <>
struct Reader<std::optional<std::uint32_t>> {
  static constexpr ArgType type = ArgType::optional_u32;
  static CommandArgs::Read<std::optional<std::uint32_t>> read(const CommandArgs& args, std::string_view key) {
    const Json* value = args.value(key);
    if (value == nullptr || value->is_null()) return std::optional<std::uint32_t>();
    auto number = args.u32(key);
    if (!number) return std::unexpected(std::move(number.error()));
    return std::optional<std::uint32_t>(*number);
  }
};
template <>
struct Reader<std::int64_t> {
  static constexpr ArgType type = ArgType::i64;
  static auto read(const CommandArgs& args, std::string_view key) { return args.i64(key); }
};

template <class T>
inline constexpr bool is_git_result = false;
template <class T>
inline constexpr bool is_git_result<GitResult<T>> = true;

template <Answer A, class R>
Reply answer(R&& result) {
  if constexpr (A == Answer::encoded) {
    return reply_encoded(result);
  } else if constexpr (A == Answer::json_text) {
    return reply_from_json_text(std::forward<R>(result));
  } else if constexpr (is_git_result<std::remove_cvref_t<R>>) {
    return reply_from(result);
  } else {
    return Reply::success(to_json(result));
  }
}

template <auto Fn>
struct Signature;
template <class R, class... P, R (*Fn)(P...)>
struct Signature<Fn> {
  using Params = std::tuple<std::remove_cvref_t<P>...>;
};

template <auto Fn, Answer A, KeyName... Names>
struct Bound {
  using Params = typename Signature<Fn>::Params;
  static_assert(sizeof...(Names) == std::tuple_size_v<Params>, "a row names one key per parameter of its work");

  template <std::size_t I>
  using Param = std::tuple_element_t<I, Params>;
  // What holds a parameter's value until the call.
  template <std::size_t I>
  using Held = typename decltype(Reader<Param<I>>::read(std::declval<const CommandArgs&>(), {}))::value_type;

  template <std::size_t I, KeyName Name>
  static bool read_one(const CommandArgs& args, std::optional<Held<I>>& into, std::string& failure) {
    auto value = Reader<Param<I>>::read(args, Name.view());
    if (!value) {
      failure = std::move(value.error());
      return false;
    }
    into.emplace(std::move(*value));
    return true;
  }

  template <std::size_t... I>
  static Reply call_with(const CommandArgs& args, std::index_sequence<I...>) {
    std::tuple<std::optional<Held<I>>...> values;
    std::string failure;
    // && stops at the first key that fails, as a reader in the middle must.
    if (!(read_one<I, Names>(args, std::get<I>(values), failure) && ...)) return Reply::failure(Json(failure));
    return answer<A>(Fn(std::move(*std::get<I>(values))...));
  }

  static Reply call(const CommandArgs& args) { return call_with(args, std::make_index_sequence<sizeof...(Names)>{}); }

  template <std::size_t... I>
  static constexpr ArgKeys keys(std::index_sequence<I...>) {
    return ArgKeys{ArgKey{Names.view(), Reader<Param<I>>::type}...};
  }
  static constexpr ArgKeys keys() { return keys(std::make_index_sequence<sizeof...(Names)>{}); }
};

}  // namespace row_detail

// A command that runs on a worker and calls `Fn` with its keys' values.
template <auto Fn, KeyName... Names>
constexpr CommandRow task(std::string_view name) {
  using B = row_detail::Bound<Fn, Answer::value, Names...>;
  return {name, RunsAs::task, &B::call, B::keys()};
}

// The same for a large answer, written in one pass.
template <auto Fn, KeyName... Names>
constexpr CommandRow task_encoded(std::string_view name) {
  using B = row_detail::Bound<Fn, Answer::encoded, Names...>;
  return {name, RunsAs::task, &B::call, B::keys()};
}

// The same for a work function that answers JSON text itself.
template <auto Fn, KeyName... Names>
constexpr CommandRow task_json_text(std::string_view name) {
  using B = row_detail::Bound<Fn, Answer::json_text, Names...>;
  return {name, RunsAs::task, &B::call, B::keys()};
}

// A command the dispatcher runs on the caller's thread; its keys are texts.
template <KeyName... Names>
constexpr CommandRow immediate(std::string_view name) {
  return {name, RunsAs::immediate, nullptr, ArgKeys{ArgKey{Names.view(), ArgType::text}...}};
}

}  // namespace bw
