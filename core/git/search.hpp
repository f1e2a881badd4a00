// Project-wide search: `git grep -z` over tracked and untracked files, read
// as it streams into a bounded list of hits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

inline constexpr std::size_t GREP_HIT_LIMIT = 2000;
inline constexpr std::size_t GREP_TEXT_LIMIT = 400;  // Unicode scalar values
// The longest query in bytes. Git refuses a pattern of more than 32,764
// bytes with a message that echoes it and is cut before saying why, so a
// longer one is refused before git starts, with a message that says so.
inline constexpr std::size_t kGrepQueryLimit = 32000;

struct GrepHit {
  std::string path;
  std::uint32_t line = 0;
  std::string text;

  bool operator==(const GrepHit&) const = default;
};

struct GrepResult {
  std::vector<GrepHit> hits;
  bool truncated = false;
  std::uint64_t files = 0;
};

template <class V>
void visit_fields(const GrepHit& h, V&& field) {
  field("path", h.path);
  field("line", h.line);
  field("text", h.text);
}

template <class V>
void visit_fields(const GrepResult& r, V&& field) {
  field("hits", r.hits);
  field("truncated", r.truncated);
  field("files", r.files);
}

struct GrepOptions {
  bool case_sensitive = false;
  bool regex = false;
  bool whole_word = false;
};

// Reads `git grep -n -z` output fed in pieces of any size, in one pass:
// path up to NUL (it may hold a line feed), line number up to NUL, text up
// to LF. Holds at most GREP_TEXT_LIMIT characters of a text however long
// its line, and at most GREP_HIT_LIMIT hits. Malformed records are skipped.
class GrepReader {
 public:
  // False once the answer is full and a further record has begun
  // (`truncated` is set): nothing after it is needed.
  bool feed(std::string_view chunk);
  // The answer; a last record without its line feed counts.
  GrepResult finish();

 private:
  enum class Field : std::uint8_t { path, line, lead, text };
  void end_record();
  void take_lead(bool at_end);
  bool full() const { return result_.hits.size() >= GREP_HIT_LIMIT; }

  GrepResult result_;
  Field field_ = Field::path;
  std::string path_;
  std::string last_path_;
  std::uint64_t line_ = 0;
  bool line_ok_ = true;
  std::size_t line_digits_ = 0;
  bool line_sign_ = false;
  std::string text_;  // raw bytes of the text, leading white space dropped
  bool stopped_ = false;
};

// The whole output at once.
GrepResult parse_grep_output(std::string_view output);

// The query as an extended regular expression that matches itself only.
std::string ere_literal(std::string_view text);

// `ere` limited to matches that neither follow nor precede a word character
// (a letter, digit or "_" of any script, as git's locale has them): git's
// own -w knows ASCII words only. Back-references are renumbered past the
// groups this adds; fails when one would pass \9, the last there is.
GitResult<std::string> whole_word_ere(std::string_view ere);
// The same for a fixed text, without groups: \b or \B at each end, by the
// kind of character there.
std::string whole_word_literal(std::string_view text);

// The git arguments of a search (after the runner's own).
GitResult<std::vector<std::string>> grep_arguments(const std::string& query, const GrepOptions& options);

// Which search of a window this is: a search with a higher serial under the
// same key ends the one before it at once, and one with a serial not above
// the latest started answers "cancelled" without running git. An empty key
// is never replaced.
struct SearchTurn {
  std::string key;
  std::uint32_t serial = 0;
};

// The search of "grep_repo": its options and its turn as the command's keys
// give them. Without a key and a serial, or with an empty key, it is a
// search no other replaces and that replaces none.
GitResult<GrepResult> search_worktree(const std::string& repo_path, const std::string& query, bool case_sensitive,
                                      bool regex, bool whole_word,
                                      const std::optional<std::string>& search_key = std::nullopt,
                                      std::optional<std::uint32_t> search_serial = std::nullopt);

}  // namespace bw
