// The log read that answers from its last read while nothing that decides
// git's answer has changed: after each kind of change the kept answer must
// be the one git gives, and with no change git log must not run at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/git/log.hpp"
#include "core/git/log_cache.hpp"
#include "core/git/process.hpp"
#include "tests/support/bare_remote.hpp"
#include "tests/support/git_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace bw {
namespace {

using test::TempDir;
using test::TempRepo;

// A git stand-in first on PATH that notes each run's arguments, one line
// per run, before running the real git.
class CountedGit {
 public:
  // The order matters: the real git is looked up before PATH changes, and its full path goes into
  // the script. Looked up afterwards, the script would find and run itself.
  CountedGit() {
    test::isolate_git_environment();
    const std::string real = find_program("git");
    // Each argument is written with the byte 0x1F after it (octal 037), so arguments with spaces
    // stay whole, and echo ends the run's line. exec then puts the real git in the shell's place,
    // with the same arguments and exit code.
    test::write_file(dir_ / "git", "#!/bin/sh\n(for a in \"$@\"; do printf '%s\\037' \"$a\"; done; echo) >> '" + log() +
                                       "'\nexec '" + real + "' \"$@\"\n");
    ::chmod((dir_ / "git").c_str(), 0755);
    path_.emplace("PATH", dir_.path() + ":" + std::getenv("PATH"));
  }
  CountedGit(const CountedGit&) = delete;
  CountedGit& operator=(const CountedGit&) = delete;

  // How many runs of `git log` were made so far.
  int logs() const {
    // Before the first run there is no log file; the stream then reads no line and the count is 0.
    std::ifstream in(log());
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      std::stringstream fields(line);
      std::string arg;
      while (std::getline(fields, arg, '\x1f')) {
        // The value of -c is a field of its own and must be skipped with it. For "-c",
        // "color.ui=false", "log", the setting is passed over and "log" is taken as the
        // subcommand.
        if (arg == "-c") {
          std::getline(fields, arg, '\x1f');
          continue;
        }
        if (arg.starts_with("-")) continue;
        // The first argument that is not an option decides, and the loop ends there, so a later
        // argument that happens to be "log" is not counted.
        count += arg == "log";
        break;
      }
    }
    return count;
  }

 private:
  std::string log() const { return dir_ / "runs.log"; }

  // Members are destroyed in reverse order, so path_ goes before the folder it put on PATH. It is
  // optional because it can be set only once the script has been written.
  TempDir dir_;
  std::optional<test::ScopedEnv> path_;
};

// Turns a success and a failure alike into text, so whole answers can be compared as strings.
std::string answer(const GitResult<std::vector<Commit>>& log) {
  if (!log) return "failed: " + git_error_message(log.error());
  return encode_json(*log);
}

// git's own answer, from a cache that has seen nothing.
std::string fresh(const std::string& repo, bool all) {
  // A new cache on each call has nothing to answer from, so this runs git log and adds to the
  // count of CountedGit. The limit of 50 must be the one check_against_git uses, or the answers
  // would differ.
  LogCache empty;
  return answer(get_log_with_cache(repo, 50, all, empty));
}

// Reads both scopes through `cache` and compares each with a fresh read;
// then reads again with nothing changed, which must run no git log.
// Answers whether either scope's answer differs from `last` (updated).
bool check_against_git(const std::string& step, const std::string& repo, LogCache& cache, const CountedGit& runs,
                       std::array<std::string, 2>& last) {
  bool changed = false;
  // The flag also serves as the index into `last`: 0 holds the answer for HEAD, 1 the one for all
  // refs.
  for (bool all : {false, true}) {
    const std::string kept = answer(get_log_with_cache(repo, 50, all, cache));
    const std::string git = fresh(repo, all);
    EXPECT_EQ(kept, git) << step << (all ? " (all refs)" : " (HEAD)");
    // Counted only now, because the fresh read above has itself run git log.
    const int before = runs.logs();
    EXPECT_EQ(answer(get_log_with_cache(repo, 50, all, cache)), git) << step;
    EXPECT_EQ(runs.logs(), before) << step << ": a read with nothing changed ran git log";
    // The flag stays set once either scope differs, as many steps change one scope alone.
    changed = changed || git != last[all];
    last[all] = git;
  }
  return changed;
}

TEST(LogCache, AnswersAsGitAfterEachKindOfChange) {
  CountedGit runs;
  TempRepo repo;
  test::BareRemote remote;
  repo.commit_file("a.txt", "1\n", "first");
  repo.commit_file("a.txt", "2\n", "second");
  repo.commit_file("a.txt", "3\n", "third");
  repo.git({"branch", "side", "HEAD~1"});
  remote.connect(repo);
  TempDir elsewhere;
  // Only a path for now; a later step has git make the work tree there.
  const std::string other_tree = elsewhere / "other";
  int n = 0;
  auto commit = [&](const std::string& where) {
    // The growing number gives n.txt new content each time, so there is something to commit in
    // whichever work tree `where` names.
    ++n;
    test::write_file(where + "/n.txt", std::to_string(n) + "\n");
    repo.git({"-C", where, "add", "n.txt"});
    repo.git({"-C", where, "commit", "-q", "-m", "change " + std::to_string(n)});
  };

  // One change to the repository. Steps build on each other, so moving or removing one changes
  // what the later ones start from.
  struct Step {
    std::string name;
    std::function<void()> make;
    // False for a step that alters git's files but not its answer; there the test asks just that
    // the kept answer is still right.
    bool changes_an_answer = true;
  };
  const std::string global = std::getenv("GIT_CONFIG_GLOBAL");
  // Read before any step runs, because one step adds to this file and the last one writes the old
  // text back.
  const std::string global_text = test::read_file(global);
  const std::vector<Step> steps{
      {"the first read", [] {}},
      {"a commit", [&] { commit(repo.path()); }},
      {"a new branch",
       [&] {
         repo.git({"branch", "feature", "HEAD~1"});
       }},
      {"a tag",
       [&] {
         repo.git({"tag", "v1", "HEAD~2"});
       }},
      {"a ref moved, as many refs as before",
       [&] {
         // The number of refs and their names stay as they were, so just the hash the ref holds
         // tells this state from the one before.
         repo.git({"branch", "-f", "feature", "HEAD~2"});
       }},
      {"a deleted ref",
       [&] {
         repo.git({"branch", "-D", "feature"});
       }},
      {"a reset",
       [&] {
         repo.git({"reset", "-q", "--hard", "HEAD~1"});
       }},
      {"a fetch",
       [&] {
         remote.push_commit_elsewhere("r.txt", "remote\n");
         repo.git({"fetch", "-q", "origin"});
       }},
      {"refs packed",
       [&] {
         // Moves the refs from files of their own into packed-refs. Where they are stored changes,
         // what they point to does not.
         repo.git({"pack-refs", "--all"});
       },
       false},
      {"a packed branch deleted",
       [&] {
         // After the packing this branch has no file of its own, so deleting it means rewriting
         // packed-refs.
         repo.git({"branch", "-D", "side"});
       }},
      {"a remote branch moved",
       [&] {
         repo.git({"update-ref", "refs/remotes/origin/main", "HEAD~1"});
       }},
      {"the abbreviation length configured",
       [&] {
         repo.git({"config", "core.abbrev", "12"});
       }},
      {"an included configuration file",
       [&] {
         test::write_file(repo / ".git/extra.cfg", "[core]\n\tabbrev = 9\n");
         // The path is taken relative to the configuration file that includes it, here
         // .git/config. The include comes after core.abbrev = 12 and the later value wins, so
         // abbreviations go to 9 characters. The next step then rewrites the included file and
         // leaves .git/config untouched.
         repo.git({"config", "include.path", "extra.cfg"});
       }},
      {"only the included file changed", [&] { test::write_file(repo / ".git/extra.cfg", "[core]\n\tabbrev = 11\n"); }},
      {"the global configuration changed",
       [&] { test::write_file(global, global_text + "[log]\n\texcludeDecoration = refs/tags/*\n"); }},
      {"another branch checked out",
       [&] {
         repo.git({"checkout", "-q", "-b", "topic", "HEAD~1"});
       }},
      {"a detached HEAD",
       [&] {
         repo.git({"checkout", "-q", "--detach", "main"});
       }},
      {"a stash",
       [&] {
         // A stash needs a change to a tracked file, and a.txt has been tracked since the first
         // commit.
         repo.write("a.txt", "stashed\n");
         repo.git({"stash", "-q"});
       }},
      {"a stash dropped",
       [&] {
         repo.git({"stash", "drop", "-q"});
       }},
      {"a replaced commit",
       [&] {
         // HEAD keeps its hash but is shown with HEAD~2 as its parent, so the commit between them
         // drops out of its history. The replacement is recorded under refs/replace, and no branch
         // moves.
         repo.git({"replace", "--graft", "HEAD", "HEAD~2"});
       }},
      {"a linked work tree's commit",
       [&] {
         repo.git({"worktree", "add", "-q", "-b", "wt", other_tree, "main"});
         commit(other_tree);
       }},
      {"a linked work tree's detached HEAD moved",
       [&] {
         // With its HEAD detached, the commit moves no branch: it is recorded in that work tree's
         // own HEAD, which git log --all also starts from.
         repo.git({"-C", other_tree, "checkout", "-q", "--detach"});
         commit(other_tree);
       }},
      {"a linked work tree removed",
       [&] {
         repo.git({"worktree", "remove", "--force", other_tree});
       }},
      {"grafts",
       [&] {
         // A line of the grafts file with a single hash gives that commit no parents. The cut at
         // 40 characters drops the newline that ends git's output.
         test::write_file(repo / ".git/info/grafts", repo.git({"rev-parse", "main~1"}).substr(0, 40) + "\n");
       }},
      {"the global configuration put back", [&] { test::write_file(global, global_text); }},
  };
  LogCache cache;
  // Both entries start empty, so the first read counts as a change.
  std::array<std::string, 2> last;
  for (const auto& step : steps) {
    step.make();
    const bool changed = check_against_git(step.name, repo.path(), cache, runs, last);
    // If a step left git's answer as it was, even a cache that noticed nothing would pass the
    // comparison. This makes sure that the step puts the cache to the test.
    if (step.changes_an_answer) {
      EXPECT_TRUE(changed) << step.name << " changed no answer: the step shows nothing";
    }
  }
}

TEST(LogCache, AStagedFileRunsNoGitLog) {
  CountedGit runs;
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "first");
  repo.commit_file("a.txt", "2\n", "second");
  LogCache cache;
  const std::string first = answer(get_log_with_cache(repo.path(), 1000, false, cache));
  // Exactly one run so far. This test uses no fresh() read, which would add to the count.
  ASSERT_EQ(runs.logs(), 1);
  for (int i = 0; i < 3; ++i) {
    // Each stage writes a new loose object and the index; no ref moves.
    repo.write("a.txt", "staged " + std::to_string(i) + "\n");
    repo.git({"add", "a.txt"});
    repo.write("new.txt", "untracked\n");
    EXPECT_EQ(answer(get_log_with_cache(repo.path(), 1000, false, cache)), first);
  }
  EXPECT_EQ(runs.logs(), 1);
}

// --- abbreviations and new loose objects --------------------------------

// SHA-1 of one message: enough to find an object whose id starts like a
// given commit's.
std::string sha1_hex(const std::string& message) {
  // SHA-1's standard starting state; each 64-byte block is mixed into it in turn.
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string data = message;
  // The length in bits is taken before the padding is added, since it has to describe the message
  // alone.
  const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
  // The padding is one 0x80 byte, zeros up to 56 bytes past a multiple of 64, and the bit length
  // in eight bytes, highest first. A 26-byte message gets 29 zeros and fills a single block: 26 +
  // 1 + 29 + 8 = 64.
  data += static_cast<char>(0x80);
  while (data.size() % 64 != 56) data += '\0';
  for (int i = 7; i >= 0; --i) data += static_cast<char>((bits >> (i * 8)) & 0xff);
  // Good for counts from 1 to 31; with 0 the right shift would be by 32, which is undefined for a
  // 32-bit value.
  auto rotl = [](std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); };
  for (std::size_t chunk = 0; chunk < data.size(); chunk += 64) {
    std::uint32_t w[80];
    // Each word is read highest byte first. The cast to unsigned char comes before the widening,
    // as a byte from 0x80 up could otherwise be sign-extended and spoil the upper bits.
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(data[chunk + 4 * i])) << 24 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(data[chunk + 4 * i + 1])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(data[chunk + 4 * i + 2])) << 8 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(data[chunk + 4 * i + 3]));
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // Eighty rounds in four groups of twenty, each group with its own mixing function and
    // constant.
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d), k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d, k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d, k = 0xCA62C1D6;
      }
      std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d, d = c, c = rotl(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  char out[41];
  // Each call writes eight digits and a terminating NUL, and the next call overwrites that NUL.
  // The last one lands in out[40], hence 41 bytes.
  for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", h[i]);
  return std::string(out, 40);
}

// A blob text whose object id shares at least `shared` leading characters
// with `hash`.
std::string colliding_blob(const std::string& hash, std::size_t shared) {
  // Tries numbered texts until one fits. Each hex digit multiplies the work by 16: about 65,000
  // tries on average for 4 shared characters, about a million for 5.
  for (long i = 0;; ++i) {
    std::string text = "collision " + std::to_string(i) + "\n";
    // Git hashes a blob as "blob", a space, the size, a NUL byte and the content. "collision 0\n"
    // has 12 bytes, so its header is "blob 12" and the NUL, which is built separately because a
    // literal would end at it.
    std::string id = sha1_hex("blob " + std::to_string(text.size()) + std::string(1, '\0') + text);
    if (id.compare(0, shared, hash, 0, shared) == 0) return text;
  }
}

TEST(LogCache, NewLooseObjectsLengthenAbbreviationsAsGitDoes) {
  CountedGit runs;
  TempRepo repo;
  for (int i = 0; i < 6; ++i) repo.commit_file("a.txt", std::to_string(i) + "\n", "commit " + std::to_string(i));
  // Four characters make a shared prefix cheap to find.
  repo.git({"config", "core.abbrev", "4"});
  LogCache cache;
  auto first = get_log_with_cache(repo.path(), 50, false, cache);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 6u);
  // The later checks speak of growth from 4 characters, so they would mean nothing if an
  // abbreviation were longer from the start.
  for (const auto& c : *first) ASSERT_EQ(c.short_hash.size(), 4u) << c.hash;
  const int logs = runs.logs();

  // Objects that share 4 characters with the newest commit and 5 with the
  // oldest: their abbreviations grow to at least 5 and 6.
  const std::string newest = (*first)[0].hash, oldest = (*first)[5].hash;
  for (const auto& [hash, shared] : {std::pair{newest, 4}, std::pair{oldest, 5}}) {
    repo.write("blob.txt", colliding_blob(hash, static_cast<std::size_t>(shared)));
    repo.git({"hash-object", "-w", "blob.txt"});
  }
  // Read and counted before fresh() below, which runs git log itself.
  auto kept = get_log_with_cache(repo.path(), 50, false, cache);
  EXPECT_EQ(runs.logs(), logs) << "the kept answer, lengthened, stands in for git's";
  EXPECT_EQ(answer(kept), fresh(repo.path(), false));
  ASSERT_TRUE(kept);
  EXPECT_GE((*kept)[0].short_hash.size(), 5u);
  EXPECT_GE((*kept)[5].short_hash.size(), 6u);

  // Those objects pruned: the abbreviations shrink back, so git runs.
  repo.git({"prune", "--expire=now"});
  // No ref points to the blobs, and --expire=now lifts the age limit, so prune removes both. Kept
  // abbreviations can be lengthened without git, but shortening them takes a new read.
  EXPECT_EQ(answer(get_log_with_cache(repo.path(), 50, false, cache)), fresh(repo.path(), false));
  // With the blobs gone the answer must equal the very first one, with 4 characters again.
  EXPECT_EQ(answer(get_log_with_cache(repo.path(), 50, false, cache)), answer(first));
}

TEST(LogCache, APackOfManyObjectsLengthensTheDefaultAbbreviation) {
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "first");
  repo.commit_file("a.txt", "2\n", "second");
  LogCache cache;
  auto before = get_log_with_cache(repo.path(), 50, false, cache);
  ASSERT_TRUE(before);
  ASSERT_EQ((*before)[0].short_hash.size(), 7u);
  // A pack of 16,500 objects and no ref: past 16,384 packed objects git's
  // default abbreviation grows from 7 to 8 characters.
  std::string stream;
  // Each number gives a different content and so an object of its own. For i = 10 the entry reads
  // "data 3", then "10" with its newline, three bytes in all. So many objects stay in a pack;
  // fast-import unpacks small imports into loose objects by default.
  for (int i = 0; i < 16500; ++i) {
    const std::string data = std::to_string(i) + "\n";
    stream += "blob\ndata " + std::to_string(data.size()) + "\n" + data + "\n";
  }
  TempDir dir;
  test::write_file(dir / "stream", stream);
  // The shell is there to give the stream file to git as standard input. The argument after the
  // script becomes $0, so the path is never parsed as shell text. exec leaves git in the shell's
  // own process, the one the time limit applies to.
  ProcessCommand import{"/bin/sh", {"-c", "exec git fast-import --quiet < \"$0\"", dir / "stream"}, repo.path(), {}};
  auto imported = run_with_timeout(std::move(import), std::chrono::seconds(60));
  ASSERT_TRUE(imported && imported->code == 0) << (imported ? imported->stderr_bytes : imported.error().text);
  auto after = get_log_with_cache(repo.path(), 50, false, cache);
  EXPECT_EQ(answer(after), fresh(repo.path(), false));
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[0].short_hash.size(), 8u);
}

TEST(LogCache, LengthenAbbreviationsTable) {
  const std::string hash = "abcdef0123456789abcdef0123456789abcdef01";
  // One commit's abbreviation, the ids of the objects added since, and the abbreviation that must
  // result.
  struct Case {
    std::string name;
    std::string short_hash;
    std::vector<std::string> added;
    std::string expected;  // "" when the abbreviation cannot be read
  };
  // The result is one character longer than the longest part shared with an added id, and never
  // shorter than before. In "the longest of several" the ids share 8, 9 and 7 characters with the
  // hash, so 9 decides and the result has 10.
  const std::vector<Case> cases{
      {"nothing shared", "abcdef0", {"0000000000000000000000000000000000000000"}, "abcdef0"},
      {"a shorter shared part", "abcdef0", {"abcd000000000000000000000000000000000000"}, "abcdef0"},
      {"as long as the abbreviation", "abcdef0", {"abcdef0000000000000000000000000000000000"}, "abcdef01"},
      {"the longest of several",
       "abcdef0",
       {"abcdef0100000000000000000000000000000000", "abcdef0120000000000000000000000000000000",
        "abcdef0200000000000000000000000000000000"},
       "abcdef0123"},
      {"the commit's own object", "abcdef0", {hash}, "abcdef0"},
      {"32 characters shared: git stops extending", "abcdef0", {"abcdef0123456789abcdef0123456789ffffffff"}, "abcdef0"},
      {"a full hash stays", hash, {"abcdef0123456789abcdef0123456789abcdef00"}, hash},
      {"not the hash's start", "bbbbbbb", {}, ""},
  };
  for (const auto& c : cases) {
    std::vector<Commit> commits(1);
    commits[0].hash = hash;
    commits[0].short_hash = c.short_hash;
    std::vector<std::string> added = c.added;
    // The function is handed the ids in sorted order, so a row of the table may list them in any
    // order.
    std::sort(added.begin(), added.end());
    const bool ok = lengthen_abbreviations(commits, added);
    // An empty expected text stands for a refusal: the call must answer false, even when no object
    // was added.
    EXPECT_EQ(ok, !c.expected.empty()) << c.name;
    if (ok) {
      EXPECT_EQ(commits[0].short_hash, c.expected) << c.name;
    }
  }
}

// --- where the repository's files are -----------------------------------

TEST(LogCache, LinkedWorkTreeAndShallowClone) {
  CountedGit runs;
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "first");
  repo.commit_file("a.txt", "2\n", "second");
  repo.commit_file("a.txt", "3\n", "third");
  TempDir dir;
  const std::string linked = dir / "linked";
  repo.git({"worktree", "add", "-q", "-b", "wt", linked, "main~1"});
  // A shallow clone of one commit; file:// makes git honour the depth.
  const std::string shallow = dir / "shallow";
  // A clone with a depth takes one branch by default; --no-single-branch brings the tips of the
  // others too.
  repo.git({"clone", "-q", "--depth", "1", "--no-single-branch", "file://" + repo.path(), shallow});

  // One cache serves both places, so their answers must be kept apart. Each has its own array of
  // last answers, since a mix would make every check look like a change.
  LogCache cache;
  std::array<std::string, 2> at_linked, at_shallow;
  auto in_linked = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all{"-C", linked};
    all.insert(all.end(), args.begin(), args.end());
    repo.git(all);
  };
  check_against_git("a shallow clone, first read", shallow, cache, runs, at_shallow);
  // No branch moves here or in the next fetch; what changes is how far back the clone's history
  // reaches.
  repo.git({"-C", shallow, "fetch", "-q", "--deepen=1"});
  EXPECT_TRUE(check_against_git("a shallow clone deepened", shallow, cache, runs, at_shallow));
  repo.git({"-C", shallow, "fetch", "-q", "--unshallow"});
  EXPECT_TRUE(check_against_git("a shallow clone made whole", shallow, cache, runs, at_shallow));

  check_against_git("a linked work tree, first read", linked, cache, runs, at_linked);
  test::write_file(linked + "/b.txt", "b\n");
  in_linked({"add", "b.txt"});
  in_linked({"commit", "-q", "-m", "in the linked tree"});
  EXPECT_TRUE(check_against_git("a commit in the linked work tree", linked, cache, runs, at_linked));
  // The linked work tree's own branch stays where it is, so this commit shows in its read of all
  // refs.
  repo.commit_file("a.txt", "4\n", "in the main tree");
  EXPECT_TRUE(check_against_git("a commit in the main work tree", linked, cache, runs, at_linked));
  in_linked({"checkout", "-q", "--detach", "main"});
  EXPECT_TRUE(check_against_git("the linked tree's HEAD detached", linked, cache, runs, at_linked));
}

TEST(LogCache, RepositoryFoldersSharedThroughLinks) {
  CountedGit runs;
  TempRepo repo;
  repo.commit_file("a.txt", "1\n", "first");
  repo.git({"branch", "other"});
  // A second work tree whose refs, objects and configuration are links
  // into the first one's, as git-new-workdir makes them.
  TempDir dir;
  const std::string shared = dir / "shared";
  // The placeholder is written for the sake of its folder, which must exist before a link can be
  // put there. A link needs no existing target, so packed-refs can be linked before git has
  // written it.
  for (const char* item : {"refs", "objects", "config", "packed-refs"}) {
    test::write_file(shared + "/.git/placeholder", "");
    ASSERT_EQ(::symlink((repo.path() + "/.git/" + item).c_str(), (shared + "/.git/" + item).c_str()), 0) << item;
  }
  // HEAD is a file of its own, not a link, so this tree is on "other" while the first one is on
  // main.
  test::write_file(shared + "/.git/HEAD", "ref: refs/heads/other\n");
  LogCache cache;
  std::array<std::string, 2> last;
  check_against_git("the first read", shared, cache, runs, last);
  repo.git({"checkout", "-q", "other"});
  // The commit moves the branch that the second tree's HEAD names, so its answer changes although
  // nothing in its own folder was written.
  repo.commit_file("a.txt", "2\n", "on other");
  EXPECT_TRUE(check_against_git("a commit through the linked refs", shared, cache, runs, last));
  repo.git({"pack-refs", "--all"});
  // After the packing, main gets a file of its own again, which takes precedence over its line in
  // packed-refs. Both are reached through links.
  repo.git({"branch", "-f", "main", "other"});
  EXPECT_TRUE(check_against_git("a ref moved through the links", shared, cache, runs, last));
}

TEST(LogCache, ReadsAtOnceFromSeveralThreads) {
  TempRepo repo;
  for (int i = 0; i < 5; ++i) repo.commit_file("a.txt", std::to_string(i) + "\n", "commit " + std::to_string(i));
  const std::string git = fresh(repo.path(), true);
  LogCache cache;
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized after, so each thread writes to its own slots
  // without a lock: thread 3 in round 4 fills slot 34.
  std::vector<std::string> answers(8 * 10);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i)
        answers[static_cast<std::size_t>(t * 10 + i)] = answer(get_log_with_cache(repo.path(), 50, true, cache));
    });
  // The answers may be read only after every thread has been joined.
  for (auto& thread : threads) thread.join();
  for (const auto& a : answers) EXPECT_EQ(a, git);
}

TEST(LogCache, KeepsAFewReadsPerRepository) {
  CountedGit runs;
  TempRepo a, b;
  a.commit_file("a.txt", "a\n", "in a");
  b.commit_file("b.txt", "b\n", "in b");
  LogCache cache;
  // Each limit counts as a read of its own, so this fills both repositories up to the number of
  // reads kept. The two are read in turn, so one shared limit for both would push entries out and
  // show in the count.
  auto read_all = [&] {
    for (std::uint32_t limit = 1; limit <= LogCache::kPerRepository; ++limit) {
      get_log_with_cache(a.path(), limit, false, cache);
      get_log_with_cache(b.path(), limit, false, cache);
    }
  };
  read_all();
  const int logs = runs.logs();
  read_all();
  EXPECT_EQ(runs.logs(), logs) << "each repository keeps its last few reads";
  get_log_with_cache(a.path(), 100, false, cache);  // one more for a: its oldest read goes, b's stay
  get_log_with_cache(b.path(), 2, false, cache);
  // Just the new limit of 100 ran git; the read of b was still kept.
  EXPECT_EQ(runs.logs(), logs + 1);
  get_log_with_cache(a.path(), 1, false, cache);
  // Limit 1 was the read of a used longest ago, so it made way for the one with limit 100 and has
  // to be run again.
  EXPECT_EQ(runs.logs(), logs + 2);
}

}  // namespace
}  // namespace bw
