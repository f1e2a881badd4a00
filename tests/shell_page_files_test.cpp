// The page scheme's lookup rules, content types and the embedded streams.
#include <brotli/encode.h>

#include <gtest/gtest.h>

#include "core/shell/rules/page_files.hpp"

namespace bw {
namespace {

// Feeds request strings and small in-memory tables to the page lookup, then packs a real page with
// Brotli and unpacks it again. The lookup tests share kFiles, whose rows all point at one dummy
// byte with both sizes zero, because they compare paths and do not decompress. The last test
// builds its own stream and varies the two recorded sizes.
const unsigned char kNoBytes[] = {0};
const EmbeddedFile kFiles[] = {
    {"/index.html", kNoBytes, 0, 0},          {"/assets/index.js", kNoBytes, 0, 0},
    {"/assets/index.js.map", kNoBytes, 0, 0}, {"/fonts/Nunito Black.woff2", kNoBytes, 0, 0},
    {"/about.html", kNoBytes, 0, 0},          {"/docs/index.html", kNoBytes, 0, 0},
};

// An exact path is served as it is; otherwise the lookup tries the path plus .html, or an
// index.html inside it, and ends at /index.html. Query, fragment and trailing slash are dropped
// first: /assets/index.js?v=1#top finds /assets/index.js. A stray percent sign stays in the path,
// so /assets/index.js% misses the script and gets the index page.
TEST(PageLookup, FollowsTheFallbackOrder) {
  struct Case {
    const char* request;
    const char* served;
  };
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html?repo=9f3a", "/index.html"},
      {"index.html", "/index.html"},
      {"/assets/index.js", "/assets/index.js"},
      {"/assets/index.js/", "/assets/index.js"},
      {"/assets/index.js?v=1#top", "/assets/index.js"},
      {"/assets%2Findex.js", "/assets/index.js"},
      {"/fonts/Nunito%20Black.woff2", "/fonts/Nunito Black.woff2"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/no/such/file.png", "/index.html"},
      {"/%zz", "/index.html"},
      {"/assets/index.js%", "/index.html"},
      {"/../index.html", "/index.html"},
  };
  for (const auto& c : cases) {
    const EmbeddedFile* file = lookup_page_file(kFiles, c.request);
    ASSERT_NE(file, nullptr) << c.request;
    EXPECT_EQ(file->path, c.served) << c.request;
  }
}

TEST(PageLookup, FailsWhenEvenTheIndexPageIsMissing) {
  // Without an /index.html row the last fallback has nothing to return, so callers must handle a
  // null result. Exact matches still work.
  const EmbeddedFile only[] = {{"/assets/index.js", kNoBytes, 0, 0}};
  EXPECT_EQ(lookup_page_file(only, "/missing"), nullptr);
  EXPECT_EQ(lookup_page_file(only, "/"), nullptr);
  EXPECT_NE(lookup_page_file(only, "/assets/index.js"), nullptr);
}

// An escape is decoded when two hex digits follow the percent sign: %2F becomes a slash and %41
// becomes A. Anything else is copied through unchanged.
TEST(PageLookup, PercentDecodingKeepsBrokenEscapes) {
  EXPECT_EQ(percent_decode("a%20b%2F%41"), "a b/A");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%g1"), "%g1");
  // The explicit length 2 keeps the leading NUL in the expected string; a plain literal would end
  // there and compare as empty.
  EXPECT_EQ(percent_decode("%00x"), std::string("\0x", 2));
}

// The last extension of the last path segment decides. So .js.map is JSON, while /dir.js/file has
// no extension and gets the generic binary type.
TEST(PageLookup, ContentTypesFollowTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index.js", "text/javascript"},
      {"/assets/index.js.map", "application/json"},
      {"/assets/index.css", "text/css"},
      {"/fonts/A.otf", "font/otf"},
      {"/fonts/A.woff2", "font/woff2"},
      {"/favicon.svg", "image/svg+xml"},
      {"/apple-touch-icon.png", "image/png"},
      {"/LICENSE", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(EmbeddedFiles, DecompressTheirBrotliStreamAndRefuseDamagedOnes) {
  std::string text = "<!doctype html><title>Brimwater</title>" + std::string(1000, 'x');
  std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(text.size()));
  // Goes in as the buffer's capacity and comes back as the number of bytes written, which is the
  // stream length used below.
  std::size_t packed_size = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &packed_size, packed.data()));
  EmbeddedFile file{"/index.html", packed.data(), packed_size, text.size()};
  EXPECT_EQ(decompress(file), text);
  EmbeddedFile truncated{"/index.html", packed.data(), packed_size / 2, text.size()};
  EXPECT_EQ(decompress(truncated), std::nullopt);
  // The stream is whole, but it yields 1039 bytes where 1040 are recorded, so decompress must also
  // check the recorded size.
  EmbeddedFile wrong_size{"/index.html", packed.data(), packed_size, text.size() + 1};
  EXPECT_EQ(decompress(wrong_size), std::nullopt);
}

}  // namespace
}  // namespace bw
