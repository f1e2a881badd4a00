/*
 * Checks the work tree search from three sides: the reader that turns git grep's byte stream into
 * hits, the patterns built for whole words, and complete searches by real git. The reader tests
 * build records by hand or load captured output, and the later ones compare against small
 * repositories. A search can carry a window key and a serial. A newer serial under the same key
 * ends the git run of the one before, so those tests run a stalled search on a second thread and
 * watch its process id. The last tests send the same search through the command layer and the
 * dispatcher.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "core/commands/dispatch.hpp"
#include "core/git/search.hpp"
#include "tests/support/command_call.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {

// Found by gtest through the argument's namespace, so file-local by `static`.
static void PrintTo(const GrepHit& h, std::ostream* os) {
  *os << "{" << h.path << ":" << h.line << " " << h.text << "}";
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempRepo;
using Hits = std::vector<GrepHit>;

// The data is found beside this source file through __FILE__, so the tests need the source tree at
// run time.
std::string captured(const std::string& name) {
  return test::read_file((fs::path(__FILE__).parent_path() / "data/grep" / name).string());
}

// Repeats a whole string, because a character such as "é" takes two bytes and the fill constructor
// of std::string repeats only one.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One hit as the reader expects it: path, NUL, line number, NUL, text, line feed. The NULs are
// added as characters, since a "\0" literal would count as an empty string.
std::string record(const std::string& path, const std::string& line, const std::string& text) {
  return path + '\0' + line + '\0' + text + '\n';
}

TEST(GrepReader, CapturedOutputReadFieldByField) {
  GrepResult r = parse_grep_output(captured("mixed.bin"));
  EXPECT_EQ(r.hits, (Hits{{"a\nb.txt", 1, "foo in a"},
                          {"crlf.txt", 1, "foo in crlf\r"},
                          {"plain.txt", 1, "one foo"},
                          {"plain.txt", 2, "foo with a tab"},
                          {"untracked.txt", 1, "foo untracked"},
                          {"ü dir/späce name.txt", 1, "foo ü"}}));
  // Six hits in five files, because the two hits of plain.txt follow each other.
  EXPECT_EQ(r.files, 5u);
  EXPECT_FALSE(r.truncated);
}

TEST(GrepReader, AnySplitOfTheOutputGivesTheSameAnswer) {
  // The added record opens with two blanks of three and two bytes, then has more two-byte
  // characters than are kept. Trimming, decoding and cutting all meet split characters that way.
  const std::string output = captured("mixed.bin") + record("w.txt", "9", " \xE3\x80\x80\xC2\xA0" + repeat("é", 450));
  const GrepResult whole = parse_grep_output(output);
  ASSERT_EQ(whole.hits.size(), 7u);
  EXPECT_EQ(whole.hits.back().text, repeat("é", 400));
  // Pieces of one to seven bytes put a break inside the multi-byte characters, the numbers and
  // next to the NULs. A reader that decoded each piece alone would turn a split "é" into
  // replacement characters.
  for (std::size_t size = 1; size <= 7; ++size) {
    GrepReader reader;
    for (std::size_t at = 0; at < output.size(); at += size) reader.feed(std::string_view(output).substr(at, size));
    GrepResult r = reader.finish();
    EXPECT_EQ(r.hits, whole.hits) << "pieces of " << size;
    EXPECT_EQ(r.files, whole.files) << "pieces of " << size;
  }
}

TEST(GrepReader, RecordsAndTheirFields) {
  const std::string long_ascii = repeat("x", 1000);
  // A malformed record is dropped whole and gives no error. Line numbers must fit 32 bits, so
  // 4294967295 is kept and 4294967296 is dropped. The text loses its leading blanks and is then
  // cut at 400 characters, not bytes: 500 invalid bytes give 400 replacement characters, which are
  // 1200 bytes. A line of blanks alone is still a hit, with empty text.
  struct Case {
    const char* what;
    std::string output;
    Hits hits;
  } cases[] = {
      {"one NUL only", std::string("a.txt") + '\0' + "3 text\n", {}},
      {"no NUL", "just a line\n", {}},
      {"line with a plus sign", record("a", "+7", "t"), {{"a", 7, "t"}}},
      {"a sign alone", record("a", "+", "t"), {}},
      {"two signs", record("a", "++7", "t"), {}},
      {"letters in the number", record("a", "12a", "t"), {}},
      {"largest line number", record("a", "4294967295", "t"), {{"a", 4294967295u, "t"}}},
      {"line number overflow", record("a", "4294967296", "t"), {}},
      {"empty line number", record("a", "", "t"), {}},
      {"leading white space of every kind",
       record("a", "1", "\t \xE3\x80\x80\xC2\xA0\xE2\x80\x8Ax y "),
       {{"a", 1, "x y "}}},
      {"a line of white space", record("a", "1", " \t "), {{"a", 1, ""}}},
      {"a lone lead byte at the start", record("a", "1", "\xC2"), {{"a", 1, "\xEF\xBF\xBD"}}},
      {"invalid bytes", record("a\xFF", "1", "b\xE9z"), {{"a\xEF\xBF\xBD", 1, "b\xEF\xBF\xBDz"}}},
      {"CR LF kept", record("a", "1", "crlf\r"), {{"a", 1, "crlf\r"}}},
      {"cut at 400 drops the CR", record("a", "1", long_ascii + "\r"), {{"a", 1, repeat("x", 400)}}},
      {"400 characters of two bytes", record("a", "1", repeat("é", 500)), {{"a", 1, repeat("é", 400)}}},
      {"400 invalid bytes", record("a", "1", repeat("\xFF", 500)), {{"a", 1, repeat("\xEF\xBF\xBD", 400)}}},
      {"text holding NUL", record("a", "1", std::string("x\0y", 3)), {{"a", 1, std::string("x\0y", 3)}}},
      {"last record without its line feed", std::string("a") + '\0' + "2" + '\0' + "end", {{"a", 2, "end"}}},
      {"a path cut off at the end", std::string("a") + '\0' + "2", {}},
      {"path with a line feed", record("x\ny.txt", "1", "t"), {{"x\ny.txt", 1, "t"}}},
  };
  for (const auto& c : cases) {
    GrepResult r = parse_grep_output(c.output);
    EXPECT_EQ(r.hits, c.hits) << c.what;
    // No case gives more than one hit, so the count is 0 or 1. A dropped record must not count its
    // file.
    EXPECT_EQ(r.files, c.hits.empty() ? 0u : 1u) << c.what;
  }
}

TEST(GrepReader, FilesCountPathChangesAndTheLimitCutsAtTheNextRecord) {
  GrepResult r = parse_grep_output(record("a", "1", "t") + record("b", "1", "t") + record("a", "2", "t"));
  // The reader compares each path only with the one before, so a, b, a counts as three. That
  // equals the number of files as long as git lists a file's hits together.
  EXPECT_EQ(r.files, 3u);

  std::string exactly;
  for (int i = 1; i <= 2000; ++i) exactly += record(i <= 1000 ? "a" : "b", std::to_string(i), "t");
  GrepReader full;
  // True means that the reader still wants input. At exactly 2000 hits it cannot know yet whether
  // more will follow, so it must not report a cut.
  EXPECT_TRUE(full.feed(exactly));
  r = full.finish();
  EXPECT_EQ(r.hits.size(), 2000u);
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.files, 2u);

  // The first byte of a further record is enough; the reader wants no more.
  GrepReader over;
  EXPECT_TRUE(over.feed(exactly));
  EXPECT_FALSE(over.feed("c"));
  // Once full, the reader stays full, and this complete record must not be added.
  EXPECT_FALSE(over.feed(record("c", "1", "t")));
  r = over.finish();
  EXPECT_EQ(r.hits.size(), 2000u);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.hits.back().line, 2000u);
}

// --- against real git -------------------------------------------------------

GrepResult search(const TempRepo& repo, const std::string& query, GrepOptions options = {}) {
  auto r = search_worktree(repo.path(), query, options.case_sensitive, options.regex, options.whole_word);
  // Reports the failure and then returns an empty result, so that the calling test goes on to its
  // other cases. The error is read only when there is one.
  EXPECT_TRUE(r.has_value()) << query << ": " << (r ? "" : git_error_message(r.error()));
  return r ? *r : GrepResult{};
}

std::string failure(const TempRepo& repo, const std::string& query, GrepOptions options = {}) {
  auto r = search_worktree(repo.path(), query, options.case_sensitive, options.regex, options.whole_word);
  // An unexpected success comes back as a text that no expected message equals, so the caller's
  // comparison fails and shows it.
  if (r) return "no failure";
  EXPECT_EQ(r.error().kind(), GitErrorKind::parse) << query;
  return r.error().text();
}

// Flattens each hit to "path:line:text", so one comparison covers the order, place and content of
// all hits.
std::vector<std::string> texts(const GrepResult& r) {
  std::vector<std::string> out;
  for (const auto& h : r.hits) out.push_back(h.path + ":" + std::to_string(h.line) + ":" + h.text);
  return out;
}

using Texts = std::vector<std::string>;

TEST(SearchWorktree, QueriesAreSearchedExactlyAsTyped) {
  TempRepo repo;
  // Holds near misses for each query: "afoob" for the blanks around " foo ", "foobar" for whole
  // words, "Foo" for case and "abc" for the dot in "a.c".
  repo.commit_file("q.txt", "a foo b\nafoob\nx -n y\n--help me\nFoo\nfoobar\na.c\nabc\n", "q");
  struct Case {
    const char* query;
    // The three flags are, in order, case, regex and whole word. With all of them off the query is
    // literal text in any case.
    GrepOptions options;
    Texts hits;
  } cases[] = {
      {" foo ", {}, {"q.txt:1:a foo b"}},
      {"-n", {}, {"q.txt:3:x -n y"}},
      {"--help", {}, {"q.txt:4:--help me"}},
      {"foo", {true, false, false}, {"q.txt:1:a foo b", "q.txt:2:afoob", "q.txt:6:foobar"}},
      {"foo", {false, false, true}, {"q.txt:1:a foo b", "q.txt:5:Foo"}},
      {"a.c", {}, {"q.txt:7:a.c"}},
      {"a.c", {false, true, false}, {"q.txt:7:a.c", "q.txt:8:abc"}},
      {"^fo+b", {false, true, false}, {"q.txt:6:foobar"}},
  };
  // A query such as "--help" must reach git as a pattern. Taken as an option it would print a
  // manual page or fail instead of finding the fourth line.
  for (const auto& c : cases) EXPECT_EQ(texts(search(repo, c.query, c.options)), c.hits) << c.query;
}

TEST(SearchWorktree, CaseAndWordsHoldBeyondAscii) {
  TempRepo repo;
  repo.commit_file("u.txt",
                   "Éclair au chocolat\n"  // 1
                   "éclair\n"              // 2
                   "café noir\n"           // 3
                   "la caf table\n"        // 4
                   "naïve idea\n"          // 5
                   "naïveté\n"             // 6
                   "ПРИВЕТ мир\n"          // 7
                   "приветствую\n"         // 8
                   "x٣\n"                  // 9
                   "a -x b\n",             // 10
                   "u");
  // Named sets of the same three flags, which keep the table readable.
  const GrepOptions off{}, match_case{true, false, false}, word{false, false, true}, word_case{true, false, true},
      regex{false, true, false}, regex_word{false, true, true};
  // Keeps only the line numbers, which are enough to tell which of the ten lines matched.
  auto lines = [&](const std::string& query, GrepOptions options) {
    std::vector<std::uint32_t> out;
    for (const auto& hit : search(repo, query, options).hits) out.push_back(hit.line);
    return out;
  };
  using Lines = std::vector<std::uint32_t>;
  struct Case {
    const char* query;
    GrepOptions options;
    Lines lines;
  } cases[] = {
      {"éclair", off, {1, 2}},
      {"ÉCLAIR", off, {1, 2}},
      {"éclair", match_case, {2}},
      {"привет", off, {7, 8}},
      {"привет", match_case, {8}},
      {"NAÏVE", off, {5, 6}},
      {"caf", word, {4}},
      {"café", word, {3}},
      {"naïve", word, {5}},
      {"ПРИВЕТ", word, {7}},
      {"привет", word, {7}},
      {"привет", word_case, {}},
      {"x", word, {10}},  // not "x٣": an Arabic-Indic digit is a word character
      {"-x", word, {10}},
      {"é.lair", regex, {1, 2}},
      {"caf\\b", regex, {4}},
      {"na.ve", regex_word, {5}},
      {"пр.вет|caf", regex_word, {4, 7}},
      {"(é)clair", regex_word, {1, 2}},
  };
  // The rows hold only if matching works on characters and not on bytes. "caf" as a word must miss
  // "café", because "é" is a letter and not a boundary, and "ПРИВЕТ" must find its lower-case form
  // when case is off. Grouping matters as well: in "пр.вет|caf" the word boundaries have to apply
  // to both alternatives.
  for (const auto& c : cases) EXPECT_EQ(lines(c.query, c.options), c.lines) << c.query;
}

TEST(SearchWorktree, WholeWordExpressions) {
  // Back-references keep pointing at the user's groups past the two added.
  struct Case {
    const char* ere;
    const char* bounded;
  } cases[] = {
      {"a|b", "(^|[^[:alnum:]_])(a|b)([^[:alnum:]_]|$)"},
      {"(a)\\1", "(^|[^[:alnum:]_])((a)\\3)([^[:alnum:]_]|$)"},
      {"[\\1](x)\\1", "(^|[^[:alnum:]_])([\\1](x)\\3)([^[:alnum:]_]|$)"},
      {"[]\\1][[:alpha:]\\1]\\1", "(^|[^[:alnum:]_])([]\\1][[:alpha:]\\1]\\3)([^[:alnum:]_]|$)"},
      {"\\.\\7", "(^|[^[:alnum:]_])(\\.\\9)([^[:alnum:]_]|$)"},
  };
  // The boundary in front is group 1 and the bracket around the user's expression is group 2, so
  // "\\1" has to become "\\3". Inside square brackets a backslash is an ordinary character and
  // stays as it is, and a "]" right after the opening bracket does not close the list.
  for (const auto& c : cases) {
    auto got = whole_word_ere(c.ere);
    ASSERT_TRUE(got.has_value()) << c.ere;
    EXPECT_EQ(*got, c.bounded) << c.ere;
  }
  // Two more than 8 is 10, but a back-reference has a single digit, and "\\10" would mean group 1
  // followed by a zero. The search is refused instead of changing its meaning.
  auto too_far = whole_word_ere("(a)(b)(c)(d)(e)(f)(g)(h)\\8");
  ASSERT_FALSE(too_far.has_value());
  EXPECT_EQ(too_far.error().text(), "a whole-word search can refer back to groups 1 to 7 only");

  // Each end gets the assertion that suits its outer character: "\\b" beside a word character,
  // "\\B" beside any other. "\\b" in front of "-x" would demand a letter before the dash and miss
  // "a -x b".
  EXPECT_EQ(whole_word_literal("a.b"), "\\ba\\.b\\b");
  EXPECT_EQ(whole_word_literal("-x"), "\\B-x\\b");
  EXPECT_EQ(whole_word_literal("é("), "\\bé\\(\\B");
  EXPECT_EQ(whole_word_literal("ПРИВЕТ"), "\\bПРИВЕТ\\b");
  // Every character with a meaning in an extended expression gets a backslash, while the plain "x"
  // gets none.
  EXPECT_EQ(ere_literal("\\.[]()*+?{}|^$x"), "\\\\\\.\\[\\]\\(\\)\\*\\+\\?\\{\\}\\|\\^\\$x");

  // Against git: a back-reference still means the user's group.
  TempRepo repo;
  repo.commit_file("b.txt", "abab x\nabab\nxabab\nabcd\n", "b");
  // The third line is a near miss: "abab" is there, but the "x" before it breaks the word
  // boundary.
  EXPECT_EQ(texts(search(repo, "(ab)\\1", {false, true, true})), (Texts{"b.txt:1:abab x", "b.txt:2:abab"}));
  EXPECT_EQ(failure(repo, "(a)(b)(c)(d)(e)(f)(g)(h)\\8", {false, true, true}),
            "a whole-word search can refer back to groups 1 to 7 only");
  // A literal with every special character is itself and a whole word.
  repo.commit_file("s.txt", "x a.b*(c)|[d]{2}^$\\ y\na.b*(c)|[d]{2}^$\\z\n", "s");
  // The query ends in a backslash, which is no word character. In the second line a "z" follows it
  // directly, so that is no whole word and only the first line is found.
  EXPECT_EQ(texts(search(repo, "a.b*(c)|[d]{2}^$\\", {false, false, true})), (Texts{"s.txt:1:x a.b*(c)|[d]{2}^$\\ y"}));
}

TEST(SearchWorktree, RefusalsAndGitsOwnComplaints) {
  TempRepo repo;
  // The second line, 400 times "a" and no "b", is the text for the nested repetition tried further
  // down.
  repo.commit_file("q.txt", "(a\n" + repeat("a", 400) + "\n", "q");
  // A pattern passed as a program argument would end at the NUL and search for less than was
  // typed.
  EXPECT_EQ(failure(repo, std::string("fo\0o", 4)), "the search text cannot hold a NUL character");
  // Linux refuses a single argument of 128 KiB or more, so the 200 KiB text could not even be
  // started. The other size is one byte past the limit.
  for (std::size_t size : {std::size_t{200 * 1024}, kGrepQueryLimit + 1})
    EXPECT_EQ(failure(repo, repeat("x", size)), "the search text is too long: at most 32,000 bytes") << size;
  // At the limit git runs, in every mode, and finds nothing.
  for (const auto& [query, options] : {std::pair{repeat("x", kGrepQueryLimit), GrepOptions{}},
                                       std::pair{repeat("é", kGrepQueryLimit / 2), GrepOptions{true, false, true}},
                                       std::pair{repeat("a", kGrepQueryLimit), GrepOptions{false, true, false}}}) {
    // The limit counts bytes: half as many "é" fill it exactly. The length added by the whole-word
    // form must still be accepted by git.
    auto near = search_worktree(repo.path(), query, options.case_sensitive, options.regex, options.whole_word);
    ASSERT_TRUE(near.has_value()) << near.error().text().substr(0, 200);
    EXPECT_TRUE(near->hits.empty());
  }

  // The failure is of kind parse, as the helper checks, so a mistyped expression can be told from
  // a git that does not work.
  std::string bad = failure(repo, "(", {false, true, false});
  EXPECT_EQ(bad, "fatal: -e option, '(': Unmatched ( or \\(");  // git's own message
  EXPECT_EQ(texts(search(repo, "(", {})), (Texts{"q.txt:1:(a"}));
  // A matcher that backtracks would try the many ways to split 400 letters between the two
  // repetitions before it gave up. The search has to end, with no hit.
  EXPECT_TRUE(search(repo, "(a+)+b", {false, true, false}).hits.empty());

  test::TempDir plain;
  std::string outside = git_error_message(search_worktree(plain.path(), "x", false, false, false).error());
  // The lower-case wording is from git's own sentence, so the message must carry that sentence
  // along.
  EXPECT_NE(outside.find("not a git repository"), std::string::npos) << outside;
}

TEST(SearchWorktree, BlankQueriesRunNoGit) {
  test::TempDir empty_path;
  // With no git on PATH and a folder that does not exist, a run could only fail. An empty success
  // therefore proves that nothing was started.
  test::ScopedEnv no_git("PATH", empty_path.path());
  // The last entry is U+3000, a blank outside ASCII, which has to count as blank too.
  for (const char* blank : {"", " ", "\t\n", "\xE3\x80\x80"}) {
    auto r = search_worktree("/nonexistent", blank, false, false, false);
    ASSERT_TRUE(r.has_value()) << blank;
    EXPECT_TRUE(r->hits.empty());
    EXPECT_EQ(r->files, 0u);
    EXPECT_FALSE(r->truncated);
  }
  // The same conditions with a real query do fail, which shows that the setup above works as a
  // proof.
  auto ran = search_worktree("/nonexistent", "x", false, false, false);
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().kind(), GitErrorKind::spawn);
}

TEST(SearchWorktree, WhichFilesAndWhatTheirLinesGive) {
  TempRepo repo;
  repo.write(".gitignore", "ignored.txt\n");
  // The length of 14 is passed so that the NUL and the text after it get into the file. The NUL is
  // what makes git treat the file as binary, and it gives no hit.
  repo.write("binary.bin", std::string("needle\0binary\n", 14));
  repo.write("ignored.txt", "needle ignored\n");
  repo.write("tracked.txt", "\t\tneedle after tabs\r\nplain\r\n");
  repo.write("a\nb.txt", "needle in a\n");
  repo.write("sp ace/ü.txt", "needle ü\n");
  // The first line is 6 + 994 = 1000 characters and is cut to "needle" with 394 times "x". In the
  // second the match comes after 500 characters, so the hit is kept although its shown text no
  // longer holds the query.
  repo.write("long.txt", "needle" + repeat("x", 994) + "\n" + repeat("é", 500) + "needle\n");
  // Only three files are added, so the others show that untracked files are searched as well,
  // unless they are ignored.
  repo.git({"add", ".gitignore", "binary.bin", "tracked.txt"});
  repo.git({"commit", "-q", "-m", "base"});
  repo.write("untracked.txt", "needle untracked\n");

  GrepResult r = search(repo, "needle");
  EXPECT_EQ(texts(r), (Texts{"a\nb.txt:1:needle in a", "long.txt:1:needle" + repeat("x", 394),
                             "long.txt:2:" + repeat("é", 400), "sp ace/ü.txt:1:needle ü",
                             "tracked.txt:1:needle after tabs\r", "untracked.txt:1:needle untracked"}));
  EXPECT_EQ(r.files, 5u);
  EXPECT_FALSE(r.truncated);
  EXPECT_TRUE(search(repo, "nothing like it").hits.empty());
}

TEST(SearchWorktree, TwoThousandHitsAreWholeAndOneMoreIsTruncated) {
  TempRepo repo;
  repo.write("a.txt", repeat("hit\n", 1000));
  repo.write("b.txt", repeat("hit\n", 1000));
  GrepResult r = search(repo, "hit");
  // Exactly 2000 hits are a complete answer and must not be marked as cut.
  EXPECT_EQ(r.hits.size(), 2000u);
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.files, 2u);
  repo.write("c.txt", "hit\n");
  r = search(repo, "hit");
  EXPECT_EQ(r.hits.size(), 2000u);
  EXPECT_TRUE(r.truncated);
  // The hit in c.txt sets the mark but is not kept, so its file is not counted.
  EXPECT_EQ(r.files, 2u);
  EXPECT_EQ(r.hits.back().path, "b.txt");
}

// A `git` first on PATH that notes its pid and runs the real one, so the
// test can see whether a stopped search left it running. A search for
// `slow` becomes a sleep instead, which only a kill ends.
class GitPidRecorder {
 public:
  explicit GitPidRecorder(const std::string& slow = "") {
    // The real git is looked up before PATH changes. Afterwards the lookup would find this script,
    // which would then run itself for ever.
    std::string real = find_program("git");
    std::string stall;
    // The arguments are joined with a blank on both sides, so the query matches only as a whole
    // argument, even when it is the last one.
    if (!slow.empty()) stall = "case \" $* \" in *' " + slow + " '*) exec sleep 300;; esac\n";
    // The shell notes its own pid and then turns into git or the sleep through exec, which keeps
    // the pid. The noted number is therefore the process that a stopped search has to end.
    test::write_file(dir_ / "git",
                     "#!/bin/sh\necho $$ >>'" + (dir_ / "pids") + "'\n" + stall + "exec '" + real + "' \"$@\"\n");
    ::chmod((dir_ / "git").c_str(), 0755);
    path_.emplace("PATH", dir_.path() + ":" + std::getenv("PATH"));
  }
  GitPidRecorder(const GitPidRecorder&) = delete;
  GitPidRecorder& operator=(const GitPidRecorder&) = delete;

  std::vector<pid_t> pids() const {
    // Before the first run the file does not exist. The read then fails at once and the list is
    // empty.
    std::ifstream in(dir_ / "pids");
    std::vector<pid_t> out;
    for (pid_t pid = 0; in >> pid;) out.push_back(pid);
    return out;
  }

  // Waits until `count` runs have begun; the last one's pid.
  pid_t wait_for_runs(std::size_t count) const {
    // Polls with no time limit, so it is meant for runs that are certain to start. `count` must be
    // at least 1, as it is used as an index after one is taken off.
    for (;;) {
      auto all = pids();
      if (all.size() >= count) return all[count - 1];
      std::this_thread::sleep_for(5ms);
    }
  }

 private:
  // Declared before the PATH entry, so PATH is back to normal when the folder is removed.
  test::TempDir dir_;
  std::optional<test::ScopedEnv> path_;
};

bool running(pid_t pid) {
  // The third field of this Linux file is the process state. A pid that is gone has no file, so
  // the read fails and counts as not running.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  if (!(stat >> pid_field >> name >> state)) return false;
  // Z is a process that has ended but was not collected by its parent yet, X one that is dead.
  // Neither does any work.
  return state != "Z" && state != "X";
}

TEST(SearchWorktree, AMillionMatchingLinesStopAtTheLimitWithNoGitLeft) {
  TempRepo repo;
  {
    // The block closes the stream, which writes out its buffer, before git reads the file.
    std::ofstream big(repo / "big.txt", std::ios::binary);
    for (int i = 0; i < 1000000; ++i) big << "match " << i << "\n";
  }
  // Hits in lines of 2 MB keep 400 characters each.
  repo.write("minified.js", repeat("match" + repeat("y", 2 * 1024 * 1024) + "\n", 3));
  // Made after the repository, so the git runs that set it up are not recorded.
  GitPidRecorder recorder;
  GrepResult r = search(repo, "match");
  EXPECT_EQ(r.hits.size(), 2000u);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.hits.front(), (GrepHit{"big.txt", 1, "match 0"}));
  EXPECT_EQ(r.hits.back(), (GrepHit{"big.txt", 2000, "match 1999"}));
  auto pids = recorder.pids();
  // A single pid means that the whole search took one run of git, and that this pid is the one to
  // check.
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_FALSE(running(pids[0])) << "git still runs after the search answered";

  r = search(repo, "matchy");
  ASSERT_EQ(r.hits.size(), 3u);
  // 5 + 395 = 400 characters are left of a line of more than 2 MB.
  for (const auto& hit : r.hits) EXPECT_EQ(hit.text, "match" + repeat("y", 395));
}

// A search of its own thread, for one that does not end by itself.
class Background {
 public:
  // Path, query and turn are copied or moved into the thread, so it does not depend on the
  // caller's arguments. It does write through `this`, so the object has to stay where it was made.
  Background(const TempRepo& repo, std::string query, SearchTurn turn)
      : thread_([this, path = repo.path(), query = std::move(query), turn = std::move(turn)] {
          answer_ = search_worktree(path, query, false, false, false, turn.key, turn.serial);
        }) {}
  GitResult<GrepResult> answer() {
    // The join makes the answer complete and visible to this thread before it is read. Call this
    // once for each object, and before it is destroyed: destroying a std::thread that was not
    // joined ends the program.
    thread_.join();
    return std::move(*answer_);
  }

 private:
  // Members are made in the order of declaration, so the answer exists before the thread that
  // fills it starts.
  std::optional<GitResult<GrepResult>> answer_;
  std::thread thread_;
};

TEST(SearchWorktree, ANewerSearchOfTheSameWindowEndsTheGitOfTheOneBefore) {
  TempRepo repo;
  repo.commit_file("a.txt", "needle\n", "a");
  GitPidRecorder git("stalls");
  Background first(repo, "stalls", {"window one", 1});
  // Waits until the first git really exists. Otherwise the second search could come first, and the
  // test would show only a late arrival.
  const pid_t stalled = git.wait_for_runs(1);
  ASSERT_TRUE(running(stalled));

  // Serial 2 is newer than 1 under the same key, which is what ends the stalled run.
  auto second = search_worktree(repo.path(), "needle", false, false, false, "window one", 2);
  ASSERT_TRUE(second.has_value()) << git_error_message(second.error());
  EXPECT_EQ(texts(*second), (Texts{"a.txt:1:needle"}));
  // Returns soon only if the run was ended: left alone, the sleep would hold the join for 300
  // seconds.
  auto replaced = first.answer();
  ASSERT_FALSE(replaced.has_value());
  EXPECT_EQ(replaced.error().kind(), GitErrorKind::cancelled);
  // Its runner reaped it before answering: nothing of it runs.
  EXPECT_FALSE(running(stalled));
}

TEST(SearchWorktree, SearchesOfOtherWindowsAndKeylessOnesLeaveItRunning) {
  TempRepo repo;
  repo.commit_file("a.txt", "needle\n", "a");
  GitPidRecorder git("stalls");
  Background first(repo, "stalls", {"window two", 7});
  const pid_t stalled = git.wait_for_runs(1);

  // The serials 8 and 9 are higher than the stalled search's 7, so only the key keeps it alive.
  // "window two x" shows that keys are compared whole and not by their beginning, and the empty
  // key takes no part at all.
  for (const SearchTurn& other : {SearchTurn{"window three", 8}, SearchTurn{"window three", 9}, SearchTurn{"", 0},
                                  SearchTurn{"window two x", 8}}) {
    auto answer = search_worktree(repo.path(), "needle", false, false, false, other.key, other.serial);
    ASSERT_TRUE(answer.has_value()) << other.key;
    EXPECT_EQ(answer->hits.size(), 1u) << other.key;
    EXPECT_TRUE(running(stalled)) << "a search of \"" << other.key << "\" ended another window's";
  }
  // The window's own next search still ends it.
  EXPECT_TRUE(search_worktree(repo.path(), "needle", false, false, false, "window two", 8).has_value());
  // Confirms that the search left running so far could still be ended, so the checks above did not
  // pass because of a broken stop.
  EXPECT_EQ(first.answer().error().kind(), GitErrorKind::cancelled);
  EXPECT_FALSE(running(stalled));
}

TEST(SearchWorktree, ASearchThatReachesItsWorkerAfterANewerOneRunsNoGit) {
  TempRepo repo;
  repo.commit_file("a.txt", "needle\n", "a");
  GitPidRecorder git;
  // Serials are remembered between calls, even after a search has finished. That is why each of
  // these tests uses window names of its own.
  ASSERT_TRUE(search_worktree(repo.path(), "needle", false, false, false, "window four", 5).has_value());
  // An equal serial is refused like a lower one: only a higher number counts as newer.
  for (std::uint32_t late : {4u, 5u}) {
    auto answer = search_worktree(repo.path(), "needle", false, false, false, "window four", late);
    ASSERT_FALSE(answer.has_value()) << late;
    EXPECT_EQ(answer.error().kind(), GitErrorKind::cancelled) << late;
  }
  // Still the one run from the first search, so the two refused ones ended before git was started.
  EXPECT_EQ(git.pids().size(), 1u);
  EXPECT_TRUE(search_worktree(repo.path(), "needle", false, false, false, "window four", 6).has_value());
  EXPECT_EQ(git.pids().size(), 2u);
}

TEST(SearchWorktree, TheCommandReadsItsKeysAndAnswersTheRecord) {
  TempRepo repo;
  repo.commit_file("a.txt", "Needle\n", "a");
  // The empty key and serial 0 mean that this search takes no turn.
  Json body = {{"repoPath", repo.path()}, {"query", "needle"}, {"caseSensitive", false}, {"regex", false},
               {"wholeWord", true},       {"searchKey", ""},   {"searchSerial", 0}};
  Reply reply = call_command(CommandArgs("grep_repo", body));
  ASSERT_TRUE(reply.ok) << reply.json().dump();
  // The hit shows the file's own "Needle" and not the query's spelling.
  EXPECT_EQ(reply.json().dump(), R"({"hits":[{"path":"a.txt","line":1,"text":"Needle"}],"truncated":false,"files":1})");
  body["caseSensitive"] = true;
  EXPECT_EQ(call_command(CommandArgs("grep_repo", body)).json().dump(), R"({"hits":[],"truncated":false,"files":0})");

  // A newer serial under the key replaces; an older one answers its own kind.
  body["searchKey"] = "window five";
  // From here the key is set, and serial 2 becomes the newest one for it.
  body["searchSerial"] = 2;
  EXPECT_TRUE(call_command(CommandArgs("grep_repo", body)).ok);
  // A replaced search is answered with an object of kind "cancelled", so the page can tell it from
  // a search that failed.
  body["searchSerial"] = 1;
  EXPECT_EQ(call_command(CommandArgs("grep_repo", body)).json().dump(),
            R"({"kind":"cancelled","message":"Cancelled: a newer run took its place."})");
  // A serial of the wrong type is refused with a plain string before the search starts. The text
  // "3" is not converted to a number.
  body["searchSerial"] = "3";
  EXPECT_EQ(call_command(CommandArgs("grep_repo", body)).json().dump(),
            R"("invalid args `searchSerial` for command `grep_repo`: invalid type: string \"3\", expected u32")");
}

// The call as the page may send it, with only the five keys of the search,
// through the dispatcher: it answers, and it ends no search of any window.
TEST(SearchWorktree, ACallWithoutATurnSearchesAndEndsNothing) {
  TempRepo repo;
  repo.commit_file("a.txt", "needle\n", "a");
  GitPidRecorder git("stalls");
  Background first(repo, "stalls", {"window six", 3});
  const pid_t stalled = git.wait_for_runs(1);

  // Declared before the dispatcher that uses it, so it is destroyed after it.
  TaskPool pool(2);
  Dispatcher dispatcher(pool, ShellOperations{});
  const Json five = {
      {"repoPath", repo.path()}, {"query", "needle"}, {"caseSensitive", false}, {"regex", false}, {"wholeWord", false}};
  // Three copies of one request: the turn left out, a key with no serial, and both present but
  // null. All three have to mean the same.
  std::vector<Json> bodies = {five, five, five};
  bodies[1]["searchKey"] = "window six";  // a key without a serial takes no turn
  bodies[2]["searchKey"] = nullptr;
  bodies[2]["searchSerial"] = nullptr;
  for (const Json& body : bodies) {
    std::promise<EncodedReply> answered;
    auto answer = answered.get_future();
    // The answer arrives through a callback, so a promise carries it back to this thread. The wait
    // is bounded, and a lost answer fails the test instead of blocking it.
    ASSERT_TRUE(dispatcher.dispatch_command("grep_repo", body, [&](EncodedReply r) { answered.set_value(r); }));
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
    const EncodedReply reply = answer.get();
    EXPECT_TRUE(reply.ok) << body.dump() << ": " << reply.json;
    EXPECT_EQ(reply.json, R"({"hits":[{"path":"a.txt","line":1,"text":"needle"}],"truncated":false,"files":1})");
    // Checked after every request, so a failure names the body that ended the other search.
    EXPECT_TRUE(running(stalled)) << body.dump();
  }
  // Serial 4 follows the stalled search's 3, so none of the requests above has used up a turn of
  // this window.
  EXPECT_TRUE(search_worktree(repo.path(), "needle", false, false, false, "window six", 4).has_value());
  EXPECT_EQ(first.answer().error().kind(), GitErrorKind::cancelled);
}

}  // namespace
}  // namespace bw
