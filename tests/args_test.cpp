/*
 * Reads JSON bodies through the typed readers of CommandArgs and compares each failure with the
 * full sentence it must produce. A sentence opens with the key and the command name, and then
 * tells a missing key, a wrong type and an integer out of range apart. No command runs here: the
 * name given to the constructor only shows up in the messages.
 */
#include <gtest/gtest.h>

#include "core/commands/command.hpp"

namespace bw {
namespace {

// Any accepted number becomes "ok", so one table can hold good values beside error texts; the
// number itself is not compared.
std::string err_text(const CommandArgs::Read<std::uint32_t>& r) { return r ? "ok" : r.error(); }

TEST(ArgsTest, MissingKeysAndWrongTypes) {
  Json empty = Json::object();
  CommandArgs args("get_status", empty);
  EXPECT_EQ(args.text("repoPath").error(),
            "invalid args `repoPath` for command `get_status`: command get_status missing required key repoPath");

  // One value of each JSON type pins the word used for what was found. `q` holds a quote and a
  // newline, which the message must show escaped.
  Json body = Json::parse(R"({"s": 5, "b": "yes", "n": null, "a": [1], "o": {}, "t": true, "f": 1.5, "q": "a\"b\n"})");
  CommandArgs a("cmd", body);
  const std::string p = "invalid args `";
  EXPECT_EQ(a.text("s").error(), p + "s` for command `cmd`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(a.boolean("b").error(), p + "b` for command `cmd`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(a.text("n").error(), p + "n` for command `cmd`: invalid type: null, expected a string");
  EXPECT_EQ(a.text("a").error(), p + "a` for command `cmd`: invalid type: sequence, expected a string");
  EXPECT_EQ(a.text("o").error(), p + "o` for command `cmd`: invalid type: map, expected a string");
  EXPECT_EQ(a.text("t").error(), p + "t` for command `cmd`: invalid type: boolean `true`, expected a string");
  EXPECT_EQ(a.i64("f").error(), p + "f` for command `cmd`: invalid type: floating point `1.5`, expected i64");
  EXPECT_EQ(a.boolean("q").error(), p + "q` for command `cmd`: invalid type: string \"a\\\"b\\n\", expected a boolean");
}

// 4294967295 is the largest u32 and 4294967296 the first beyond it. An integer that does not fit
// is an invalid value, while 5.0 is an invalid type although it is whole.
TEST(ArgsTest, IntegerRanges) {
  struct Case {
    const char* json;
    std::string result;
  } cases[] = {
      {"0", "ok"},
      {"4294967295", "ok"},
      {"4294967296", "invalid args `limit` for command `get_log`: invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid args `limit` for command `get_log`: invalid value: integer `-1`, expected u32"},
      {"\"5\"", "invalid args `limit` for command `get_log`: invalid type: string \"5\", expected u32"},
      {"5.0", "invalid args `limit` for command `get_log`: invalid type: floating point `5.0`, expected u32"},
  };
  for (const auto& c : cases) {
    Json body = Json::object();
    body["limit"] = Json::parse(c.json);
    CommandArgs a("get_log", body);
    EXPECT_EQ(err_text(a.u32("limit")), c.result) << c.json;
  }
  // The JSON library holds 9223372036854775808 as an unsigned number, so a plain conversion to i64
  // would turn it negative instead of failing.
  Json big = Json::parse(R"({"n": 9223372036854775807, "m": -9223372036854775808, "o": 9223372036854775808})");
  CommandArgs a("pr_view", big);
  EXPECT_EQ(*a.i64("n"), INT64_MAX);
  EXPECT_EQ(*a.i64("m"), INT64_MIN);
  EXPECT_EQ(a.i64("o").error(),
            "invalid args `o` for command `pr_view`: invalid value: integer `9223372036854775808`, expected i64");
}

TEST(ArgsTest, OptionalTextAndNonObjectBodies) {
  Json body = Json::parse(R"({"remote": null, "branch": "main", "bad": 1})");
  CommandArgs a("push", body);
  // The outer result tells success and the inner one presence: null and an absent key both succeed
  // with nothing, but a number is still an error.
  EXPECT_EQ(*a.optional_text("remote"), std::nullopt);
  EXPECT_EQ(*a.optional_text("missing"), std::nullopt);
  EXPECT_EQ(*a.optional_text("branch"), std::optional<std::string>("main"));
  EXPECT_FALSE(a.optional_text("bad").has_value());

  // An array has no keys, so it gets the missing-key message and not one of its own.
  Json array = Json::array({1, 2});
  CommandArgs b("get_status", array);
  EXPECT_EQ(b.text("repoPath").error(),
            "invalid args `repoPath` for command `get_status`: command get_status missing required key repoPath");
}

}  // namespace
}  // namespace bw
