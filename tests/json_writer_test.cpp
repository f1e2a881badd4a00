/*
 * Checks hand-written JSON output byte for byte against what the JSON library's dump() gives for
 * the same value. Strings come first: valid UTF-8 is compared directly, while broken UTF-8 is
 * first passed through decode_utf8_lossy, because dump() throws on invalid bytes by default. Then
 * the nested calls of JsonWriter and the encoding of whole commit lists are held against values
 * built with the library. The comparison is of text, so the order of keys counts as well as the
 * values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/commands/command.hpp"
#include "core/git/json_writer.hpp"
#include "core/git/log.hpp"
#include "core/git/text.hpp"

namespace bw {
namespace {

using namespace std::string_literals;

std::string json_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonString, ValidUtf8IsWrittenAsDumpWritesIt) {
  // Holds the characters 0x00 to 0x1F, which JSON does not allow unescaped in a string. They are
  // pushed one by one because a literal would end at the first of them.
  std::string every_control;
  for (int c = 0; c < 0x20; ++c) every_control.push_back(static_cast<char>(c));
  // The "s" suffix on the entry with a NUL keeps the length of the literal; as a plain C string it
  // would stop after "nul ".
  const std::string cases[] = {
      "",
      "plain text",
      "quote \" backslash \\ slash / end",
      every_control,
      "nul \0 inside"s,
      "del \x7f stays",
      "é 中文 🙂 \u2028 \u2029 \uFEFF \uFFFD",
      "\"\\\"",
      "tab\tnew\nline\rform\fback\b",
      "ends with a multi-byte character \xF4\x8F\xBF\xBF",
  };
  for (const auto& text : cases) EXPECT_EQ(json_text(text), Json(text).dump()) << text;
}

TEST(JsonString, InvalidUtf8BecomesReplacementCharacters) {
  // Each case is replaced as the runner's lossy decoding replaces it.
  const std::string cases[] = {
      "\x80",                     // lone continuation byte
      "a\xE2\x82",                // cut short at the end
      "\xE2\x82z",                // cut short before ASCII
      "\xC0\xAF",                 // overlong
      "\xED\xA0\x80",             // surrogate
      "\xF4\x90\x80\x80",         // above U+10FFFF
      "\xFF\xFE",                 // never in UTF-8
      "ok \xF0\x9F\x99 then \"",  // cut 4-byte sequence, then an escape
  };
  for (const auto& raw : cases) {
    std::string out = json_text(raw);
    EXPECT_EQ(out, Json(decode_utf8_lossy(raw)).dump());
    // Besides matching the expected text, the output must parse as JSON, which would not hold if a
    // raw broken byte got through.
    EXPECT_TRUE(Json::accept(out)) << out;
  }
}

TEST(JsonString, AnyBytesGiveTheLossyTextsDump) {
  // Random byte strings drawn mostly from UTF-8's edge bytes.
  const unsigned char pool[] = {0x00, 0x1f, 0x20, '"',  '\\', 'a',  0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
                                0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so a failing round comes back on the next
  // run. It relies on unsigned wraparound and gives bits 16 to 30, a number from 0 to 32767, since
  // the low bits of such a generator repeat quickly.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 5000; ++round) {
    std::string raw;
    // Gives 0 to 11 bytes, so the empty string is among the cases. The pool's elements are one
    // byte each, which makes sizeof their count.
    for (std::uint32_t n = next() % 12; n > 0; --n) raw.push_back(static_cast<char>(pool[next() % sizeof pool]));
    ASSERT_EQ(json_text(raw), Json(decode_utf8_lossy(raw)).dump()) << testing::PrintToString(raw);
  }
}

// Long texts go eight bytes at a time and in rounds of some kilobytes: an
// escape, a multi-byte character or a broken one at any place against those
// steps comes out as in a short text.
TEST(JsonString, LongTextsAtEveryOffsetGiveTheLossyTextsDump) {
  const std::string specials[] = {"\"",       "\\",   "\n",          "\x01", "\x7f", "\xC3\xA9", "\xF0\x9F\x99\x82",
                                  "\xE2\x82", "\x80", "\xF0\x9F\x99"};
  const std::string plain(40000, 'x');
  for (const auto& special : specials) {
    // The offsets lie around multiples of 8 and of 16384, and near the end. A four-byte character
    // at 16381, for example, fills bytes 16381 to 16384 and so straddles the step at 16384. At
    // 39995 it still leaves one plain byte after it.
    for (std::size_t at : {0u, 1u, 5u, 7u, 8u, 9u, 15u, 16379u, 16380u, 16381u, 16382u, 16383u, 16384u, 16385u, 32767u,
                           32768u, 39995u}) {
      std::string raw = plain;
      // As many bytes are overwritten as are put in, so the text stays 40000 bytes long and the
      // offsets keep their meaning.
      raw.replace(at, special.size(), special);
      // Text already in the buffer must stay in front: the function appends and does not clear.
      std::string out = "prefix";
      append_json_string(out, raw);
      ASSERT_EQ(out, "prefix" + Json(decode_utf8_lossy(raw)).dump()) << testing::PrintToString(special) << " at " << at;
    }
  }
  // Many special bytes among plain ones, as a patch has them.
  const unsigned char pool[] = {'\n', '\t', '"', '\\', 0x00, 0x1f, 0x80, 0xc3, 0xa9, 0xe2, 0x82, 0xf0, 0x9f, 0xff};
  std::uint32_t seed = 777;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 20; ++round) {
    std::string raw;
    // A text of 20000 to 52767 bytes, in which about one byte in sixteen comes from the pool.
    for (std::uint32_t n = 20000 + next(); n > 0; --n)
      raw.push_back(next() % 16 == 0 ? static_cast<char>(pool[next() % sizeof pool])
                                     : static_cast<char>('a' + next() % 26));
    ASSERT_EQ(json_text(raw), Json(decode_utf8_lossy(raw)).dump()) << round;
  }
}

TEST(JsonWriter, NestedValuesMatchDump) {
  JsonWriter w;
  w.begin_object();
  w.key("empty object").begin_object().end_object();
  w.key("empty array").begin_array().end_array();
  // The array stays open over several statements, so the writer has to remember between calls
  // whether a comma is due.
  w.key("numbers").begin_array();
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1700000000},
                         std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
    w.number(n);
  w.end_array();
  w.key("flags").begin_array().boolean(true).boolean(false).null().end_array();
  w.key("nested")
      .begin_array()
      .begin_object()
      .key("k\"ey")
      .string("v")
      .end_object()
      .begin_array()
      .end_array()
      .end_array();
  w.key("maybe").optional_string(std::nullopt);
  w.key("surely").optional_string("x");
  w.end_object();

  Json expected = Json::object();
  // The keys are set in the order in which the writer was given them, as the final comparison is
  // of text.
  expected["empty object"] = Json::object();
  expected["empty array"] = Json::array();
  expected["numbers"] = {0, -1, 1700000000, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max()};
  expected["flags"] = {true, false, nullptr};
  // The inner braces make an object with one pair. Json::array says outright that the outer list
  // is an array, which the library would otherwise have to infer from its elements.
  expected["nested"] = Json::array({Json{{"k\"ey", "v"}}, Json::array()});
  expected["maybe"] = nullptr;
  expected["surely"] = "x";
  EXPECT_EQ(w.text(), expected.dump());
}

// Texts of the kind real repositories hold.
const std::string kOdd[] = {"", "a b", "ü/ñ.txt", "quote\"back\\slash", "tab\tnl\n", "\x01\x1f", "🙂", "\uFFFD"};

// The index wraps around the eight texts, so odd(9) is "a b" again. Neighbouring indices give the
// fields of one commit different texts.
std::string odd(std::size_t i) { return kOdd[i % std::size(kOdd)]; }

TEST(RecordsJson, CommitsMatchToJson) {
  std::vector<Commit> commits;
  // An empty list is checked before the loop fills it.
  EXPECT_EQ(encode_json(commits), to_json(commits).dump());
  // The fields vary with different remainders of i, so the optional parts meet in many
  // combinations: no, one or two parents, with and without email, body and refs.
  for (std::size_t i = 0; i < 3000; ++i) {
    Commit c;
    c.hash = std::string(40, static_cast<char>('a' + i % 6));
    c.short_hash = c.hash.substr(0, 7);
    for (std::size_t p = 0; p < i % 3; ++p) c.parents.push_back(std::string(40, static_cast<char>('0' + p)));
    c.author_name = odd(i) + " Ωmega";
    c.author_email = i % 4 ? "dev@example.com" : "";
    // Every ninth commit gets a time at or before 1970. The minus works on an unsigned i and
    // wraps, and as a signed 64-bit value i = 9 gives -9.
    c.author_time = i % 9 ? static_cast<std::int64_t>(1700000000 + i) : -i;
    c.subject = "Subject " + odd(i + 1);
    c.body = i % 2 ? "" : "Line one\n\n" + odd(i + 2) + "\nSigned-off-by: x <x@y>\n";
    if (i % 4 == 0)
      c.refs = {{"main", RefKind::head},
                {"v1." + odd(i), RefKind::tag},
                {"origin/main", RefKind::remote},
                {"feature/" + odd(i + 3), RefKind::local}};
    commits.push_back(std::move(c));
  }
  EXPECT_EQ(encode_json(commits), to_json(commits).dump());
}

}  // namespace
}  // namespace bw
