#include <gtest/gtest.h>

#include "core/git/text.hpp"

namespace bw {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";

TEST(TextTest, DecodesUtf8ReplacingEachMaximalSubpart) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", std::string("caf") + R},               // Latin-1 e acute
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL kept
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},          // 4-byte emoji
      {"\xF0\x9F\x98", R},                               // truncated: one subpart
      {"\xF0\x9F\x98z", std::string(R) + "z"},
      {"\xE0\x80\x80", std::string(R) + R + R},  // overlong: lead alone, then two strays
      {"\xED\xA0\x80", std::string(R) + R + R},  // surrogate
      {"\xC0\xAF", std::string(R) + R},
      {"\xF5\x80", std::string(R) + R},
      {"\xE2\x82", R},
      {"\x80\x80", std::string(R) + R},
      {"\xF4\x90\x80\x80", std::string(R) + R + R + R},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

TEST(TextTest, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode("  \t\r\nx y\n "), "x y");
  EXPECT_EQ(trim_unicode("\xC2\xA0\xE2\x80\x83x\xE3\x80\x80"), "x");  // NBSP, EM SPACE, ideographic
  EXPECT_EQ(trim_unicode("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");          // zero width space is not white space
  EXPECT_EQ(trim_unicode("caf\xC3\xA9 "), "caf\xC3\xA9");
  EXPECT_EQ(trim_unicode(" \n "), "");
  EXPECT_TRUE(is_blank(" \xC2\x85 "));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(TextTest, LowerCasesForSearchWithoutLocale) {
  EXPECT_EQ(lower_for_search("Permission Denied (PUBLICKEY)"), "permission denied (publickey)");
  EXPECT_EQ(lower_for_search("\xE2\x84\xAA"), "k");      // KELVIN SIGN
  EXPECT_EQ(lower_for_search("\xC4\xB0"), "i\xCC\x87");  // capital I with dot
  EXPECT_EQ(lower_for_search("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
}

}  // namespace
}  // namespace bw
