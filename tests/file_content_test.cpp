/*
 * Tests how a file of the work tree becomes a FileContent record, from the inside out. The pure
 * steps come first: the extension, the base64 encoder and the sorting of bytes into kinds. The
 * fixture tests then run read_file_content on real files, where metadata size, links and special
 * files matter, and the last ones check the JSON that a caller receives.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/commands/dispatch.hpp"
#include "core/git/file_content.hpp"
#include "tests/support/git_fixture.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::TempDir;
using test::TempRepo;

// Gives the bare error text, without the prefix that git_error_message would add, so tables can
// compare it with "ok" or a literal.
std::string error_of(const GitResult<FileContent>& r) { return r ? "ok" : r.error().text(); }

// The result is lower case and has no dot. A dot that starts the last component or ends it gives
// no extension, and dots in folder names do not count.
TEST(FileExtension, FollowsTheLastDotOfTheLastComponent) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"Photo.JPG", "jpg"}, {"a/.png", ""},         {"name.", ""},      {"archive.tar.gz", "gz"},
      {".gitignore", ""},   {"dir.d/Makefile", ""}, {"x/y.Svg", "svg"}, {"a.b/c", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_extension(c.path), c.ext) << c.path;
}

TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xff\xfe\x00"s, "//4A"}, {"foob", "Zm9vYg=="}};
  // The s suffix on the "\xff\xfe\x00" input keeps its zero byte; as a plain literal it would end
  // after two bytes and encode to "//4=".
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
}

// The byte rules, on bytes as read: NUL sniff window, UTF-8, limits, SVG.
TEST(ClassifyFileBytes, SortsBytesIntoKinds) {
  // The two strings straddle the sniff window of 8000 bytes: index 7999 is its last byte and makes
  // the file binary, index 8000 lies just past it and is ignored.
  std::string nul_at_7999(8000, 'a');
  nul_at_7999[7999] = '\0';
  std::string nul_at_8000(8001, 'a');
  nul_at_8000[8000] = '\0';
  // An svg skips the NUL check, so "<svg>\0</svg>" is text, but it must still be valid UTF-8,
  // which the leading 0xff of the UTF-16 row is not.
  struct Case {
    const char* name;
    std::string ext;
    std::string bytes;
    ContentKind kind;
    bool no_final_newline;
  } cases[] = {
      {"empty", "txt", "", ContentKind::text, false},
      {"no final newline", "", "a\nb", ContentKind::text, true},
      {"LF end", "", "a\n", ContentKind::text, false},
      {"CRLF end", "", "a\r\n", ContentKind::text, false},
      {"NUL at 7999", "txt", nul_at_7999, ContentKind::binary, false},
      {"first NUL at 8000", "txt", nul_at_8000, ContentKind::text, true},
      {"latin-1 byte", "txt", "caf\xe9\n", ContentKind::binary, false},
      {"BOM kept", "txt", "\xef\xbb\xbfx\n", ContentKind::text, false},
      {"svg with NUL", "svg", "<svg>\0</svg>\n"s, ContentKind::text, false},
      {"svg in UTF-16", "svg", "\xff\xfe<\0s\0"s, ContentKind::binary, false},
      {"png any bytes", "png", "\x89PNG\0\xff"s, ContentKind::image, false},
      {"text one byte over", "txt", std::string(TEXT_SIZE_LIMIT + 1, 'a'), ContentKind::too_large, false},
  };
  for (const auto& c : cases) {
    // The size is passed in apart from the bytes, and 42 matches none of the inputs, so the check
    // below shows that it is carried over and not counted again.
    FileContent got = classify_file_bytes(c.ext, 42, c.bytes);
    EXPECT_EQ(got.kind, c.kind) << c.name;
    EXPECT_EQ(got.no_final_newline, c.no_final_newline) << c.name;
    EXPECT_EQ(got.size, 42u) << c.name;
    // The text must equal the input byte for byte, which covers the kept BOM and the NUL inside
    // the svg.
    if (got.kind == ContentKind::text) {
      EXPECT_EQ(got.text, c.bytes) << c.name;
    }
    if (got.kind == ContentKind::binary || got.kind == ContentKind::too_large) {
      EXPECT_FALSE(got.text || got.data_url || got.mime) << c.name;
    }
  }
}

class FileContentRepo : public ::testing::Test {
 protected:
  TempRepo repo;
  GitResult<FileContent> read(const std::string& path) { return read_file_content(repo.path(), path); }
};

TEST_F(FileContentRepo, AnswersEachMediaKindWithItsDataAddress) {
  struct Case {
    const char* file;
    ContentKind kind;
    const char* mime;
  } cases[] = {
      {"a.png", ContentKind::image, "image/png"},     {"Photo.JPG", ContentKind::image, "image/jpeg"},
      {"d.pdf", ContentKind::pdf, "application/pdf"}, {"v.webm", ContentKind::video, "video/webm"},
      {"s.oga", ContentKind::audio, "audio/ogg"},     {"i.ico", ContentKind::image, "image/x-icon"},
  };
  for (const auto& c : cases) {
    // The same three bytes serve each row, since kind and mime follow from the extension and not
    // from the content; 01 02 03 encodes to AQID with no padding.
    repo.write(c.file, "\x01\x02\x03"s);
    auto got = read(c.file);
    ASSERT_TRUE(got) << c.file << ": " << error_of(got);
    EXPECT_EQ(got->kind, c.kind) << c.file;
    EXPECT_EQ(got->mime, c.mime) << c.file;
    EXPECT_EQ(got->data_url, "data:"s + c.mime + ";base64,AQID") << c.file;
    EXPECT_FALSE(got->text) << c.file;
  }
  // An svg fills both fields: the source as text, and the same bytes as a data address to draw it
  // from.
  repo.write("pic.svg", "<svg/>\n");
  auto svg = read("pic.svg");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->kind, ContentKind::text);
  EXPECT_EQ(svg->text, "<svg/>\n");
  EXPECT_EQ(svg->data_url, "data:image/svg+xml;base64," + base64_encode("<svg/>\n"));
}

TEST_F(FileContentRepo, LimitsUseTheMetadataSizeAndKeepIt) {
  // Both limits are inclusive: a file of exactly the limit is read, one byte more is too_large.
  // The svg falls under the text limit although it also has a data address.
  repo.write("exact.txt", std::string(TEXT_SIZE_LIMIT, 'a'));
  repo.write("over.txt", std::string(TEXT_SIZE_LIMIT + 1, 'a'));
  repo.write("over.svg", std::string(TEXT_SIZE_LIMIT + 1, 'a'));
  repo.write("exact.png", std::string(MEDIA_SIZE_LIMIT, 'a'));
  repo.write("over.png", std::string(MEDIA_SIZE_LIMIT + 1, 'a'));
  struct Case {
    const char* file;
    ContentKind kind;
  } cases[] = {{"exact.txt", ContentKind::text},
               {"over.txt", ContentKind::too_large},
               {"over.svg", ContentKind::too_large},
               {"exact.png", ContentKind::image},
               {"over.png", ContentKind::too_large}};
  for (const auto& c : cases) {
    auto got = read(c.file);
    ASSERT_TRUE(got) << c.file;
    EXPECT_EQ(got->kind, c.kind) << c.file;
    // The real size is reported even when the content is withheld.
    EXPECT_EQ(got->size, fs::file_size(repo / c.file)) << c.file;
    if (c.kind == ContentKind::too_large) {
      EXPECT_FALSE(got->text || got->data_url) << c.file;
    }
  }
}

TEST_F(FileContentRepo, RefusesWhatIsNoRegularFileWithoutBlocking) {
  fs::create_directories(repo / "dir");
  ASSERT_EQ(::mkfifo((repo / "pipe").c_str(), 0600), 0);
  TempDir outside;
  test::write_file(outside / "secret.txt", "x");
  // The link's target exists, so the refusal comes from where it leads and not from a missing
  // file.
  fs::create_symlink(outside / "secret.txt", repo / "out-link");
  struct Case {
    const char* path;
    std::string error;
  } cases[] = {
      {"dir", "that path is a folder"},
      // Opening a FIFO for reading would wait for a writer forever.
      {"pipe", "that path is not a regular file"},
      {"missing.txt", "could not resolve repository path: No such file or directory"},
      {"out-link", "refusing to access a path outside the repository"},
      {"../x", "paths must stay inside the repository"},
      {"", "empty repository path"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(read(c.path)), c.error) << c.path;
}

TEST_F(FileContentRepo, CommandAnswersTheRecordWithEveryKeyInOrder) {
  // Two bytes without a line end give size 2 and no_final_newline true, and the unused fields
  // appear as null instead of being left out.
  repo.write("a.txt", "hi");
  Json body{{"repoPath", repo.path()}, {"path", "a.txt"}};
  auto reply = encode_reply(find_command("get_file_content")->handler(CommandArgs("get_file_content", body))).json;
  EXPECT_EQ(reply,
            R"({"kind":"text","text":"hi","data_url":null,"mime":null,"ext":"txt","size":2,"no_final_newline":true})");
}

TEST(FileContentJson, OnePassWriterMatchesTheRecord) {
  // NUL, a quote, a non-ASCII letter and a line end each test the escaping of the direct writer
  // against the ordinary JSON dump.
  FileContent svg = classify_file_bytes("svg", 9, "<s>\0\"é\n"s);
  FileContent png = classify_file_bytes("png", 3, "abc");
  // Together the four records cover text with and without a data address, a data address alone,
  // and neither.
  for (const auto& c : {svg, png, too_large_content("txt", 5), binary_content("", 0)})
    EXPECT_EQ(encode_json(c), to_json(c).dump());
}

}  // namespace
}  // namespace bw
