#include "core/git/search.hpp"

#include <locale.h>
#include <wctype.h>

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/git/process.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

// Enough raw bytes for GREP_TEXT_LIMIT characters however they are encoded
// (at most four bytes each, or one replacement per ill-formed run), plus one
// sequence cut at the end, which only ever lands past the limit.
constexpr std::size_t kTextBytes = 4 * GREP_TEXT_LIMIT + 4;
// No real path is this long; a longer one is garbage and skipped.
constexpr std::size_t kPathBytes = 64 * 1024;
constexpr std::uint64_t kLineMax = std::numeric_limits<std::uint32_t>::max();

}  // namespace

bool GrepReader::feed(std::string_view chunk) {
  std::size_t i = 0;
  while (i < chunk.size() && !stopped_) {
    switch (field_) {
      case Field::path: {
        // A further record once the answer is full: it is cut here.
        if (full()) {
          result_.truncated = true;
          stopped_ = true;
          break;
        }
        std::size_t end = chunk.find('\0', i);
        std::size_t stop = end == std::string_view::npos ? chunk.size() : end;
        if (path_.size() + (stop - i) <= kPathBytes) {
          path_.append(chunk.substr(i, stop - i));
        } else {
          path_.assign(kPathBytes + 1, '?');  // stays too long: the record is skipped
        }
        i = stop;
        if (end != std::string_view::npos) {
          field_ = Field::line;
          ++i;
        }
        break;
      }
      case Field::line:
        for (; i < chunk.size(); ++i) {
          char c = chunk[i];
          if (c == '\0') {
            field_ = Field::lead;
            ++i;
            break;
          }
          if (c == '\n') {  // only one NUL before the line feed: not a hit
            line_ok_ = false;
            end_record();
            ++i;
            break;
          }
          if (c == '+' && line_digits_ == 0 && !line_sign_) {
            line_sign_ = true;
          } else if (c >= '0' && c <= '9' && line_ok_) {
            ++line_digits_;
            line_ = line_ * 10 + static_cast<std::uint64_t>(c - '0');
            if (line_ > kLineMax) line_ok_ = false;
          } else {
            line_ok_ = false;
          }
        }
        break;
      case Field::lead:
        // Leading white space is dropped as it comes, so a line of spaces
        // holds nothing; a character of several bytes waits for all of them.
        for (; i < chunk.size() && field_ == Field::lead; ++i) {
          if (chunk[i] == '\n') {
            take_lead(true);
            end_record();
            ++i;
            break;
          }
          text_.push_back(chunk[i]);
          take_lead(false);
        }
        break;
      case Field::text: {
        std::size_t end = chunk.find('\n', i);
        std::size_t stop = end == std::string_view::npos ? chunk.size() : end;
        if (text_.size() < kTextBytes) text_.append(chunk.substr(i, std::min(stop - i, kTextBytes - text_.size())));
        i = stop;
        if (end != std::string_view::npos) {
          end_record();
          ++i;
        }
        break;
      }
    }
  }
  return !stopped_;
}

void GrepReader::take_lead(bool at_end) {
  while (!text_.empty()) {
    auto lead = static_cast<unsigned char>(text_[0]);
    // White space of several bytes is at most three long.
    if (lead >= 0x80 && !at_end && text_.size() < 3) return;
    std::size_t space = white_space_at(text_, 0);
    if (space == 0) {
      field_ = Field::text;
      return;
    }
    text_.erase(0, space);
  }
}

void GrepReader::end_record() {
  if (line_ok_ && line_digits_ > 0 && path_.size() <= kPathBytes && (field_ == Field::lead || field_ == Field::text)) {
    GrepHit hit;
    hit.path = decode_utf8_lossy(path_);
    hit.line = static_cast<std::uint32_t>(line_);
    std::string text = decode_utf8_lossy(text_);
    hit.text = std::string(first_characters(text, GREP_TEXT_LIMIT));
    if (result_.hits.empty() || hit.path != last_path_) {
      ++result_.files;
      last_path_ = hit.path;
    }
    result_.hits.push_back(std::move(hit));
  }
  field_ = Field::path;
  path_.clear();
  line_ = 0;
  line_ok_ = true;
  line_digits_ = 0;
  line_sign_ = false;
  text_.clear();
}

GrepResult GrepReader::finish() {
  if (!stopped_) {
    if (field_ == Field::lead) take_lead(true);
    if (field_ == Field::lead || field_ == Field::text) {
      if (full()) {
        result_.truncated = true;
      } else {
        end_record();
      }
    }
  }
  return std::move(result_);
}

GrepResult parse_grep_output(std::string_view output) {
  GrepReader reader;
  reader.feed(output);
  return reader.finish();
}

std::string ere_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (std::string_view("\\.[]()*+?{}|^$").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

namespace {

// A word character as git's regular expressions see it under C.UTF-8
// (iswalnum, or "_"). Empty when that locale is missing.
std::optional<bool> is_word_character(char32_t c) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return std::nullopt;
  return c == U'_' || ::iswalnum_l(static_cast<wint_t>(c), utf8) != 0;
}

// The code point of the sequence at `pos`, or U+FFFD for an ill-formed one.
char32_t code_point_at(std::string_view text, std::size_t pos) {
  std::size_t bad = 0;
  std::size_t length = utf8_sequence_at(text, pos, bad);
  if (length == 0) return U'\uFFFD';
  auto lead = static_cast<unsigned char>(text[pos]);
  if (length == 1) return lead;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return c;
}

std::size_t last_sequence_start(std::string_view text) {
  std::size_t pos = text.size() - 1;
  for (int back = 0; back < 3 && pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80; ++back) --pos;
  return pos;
}

// The number after a backslash in an ERE, or 0: glibc reads \1 to \9.
int back_reference(char c) { return c >= '1' && c <= '9' ? c - '0' : 0; }

constexpr std::string_view kNotWord = "[^[:alnum:]_]";
// "(^|x)" and the pattern's own wrapping group come before its groups.
constexpr int kGroupsBefore = 2;

}  // namespace

GitResult<std::string> whole_word_ere(std::string_view ere) {
  // "(^|x)(P)(x|$)": the characters beside a match may be taken by it, which
  // changes no line's verdict; the pattern's own groups shift by one or two.
  std::string body;
  body.reserve(ere.size() + 8);
  std::size_t i = 0;
  while (i < ere.size()) {
    char c = ere[i];
    if (c == '\\' && i + 1 < ere.size()) {
      if (int n = back_reference(ere[i + 1])) {
        int shifted = n + kGroupsBefore;
        if (shifted > 9) {
          return fail(GitError::parse("a whole-word search can refer back to groups 1 to 7 only"));
        }
        body += '\\';
        body += static_cast<char>('0' + shifted);
      } else {
        body.append(ere.substr(i, 2));
      }
      i += 2;
      continue;
    }
    if (c == '[') {
      // A bracket expression as it stands: a backslash in it is plain, and
      // "]" right after "[" or "[^" belongs to it, as do [:class:] and kin.
      std::size_t j = i + 1;
      if (j < ere.size() && ere[j] == '^') ++j;
      if (j < ere.size() && ere[j] == ']') ++j;
      while (j < ere.size() && ere[j] != ']') {
        if (ere[j] == '[' && j + 1 < ere.size() && std::string_view(":=.").find(ere[j + 1]) != std::string_view::npos) {
          std::string close{ere[j + 1], ']'};
          std::size_t end = ere.find(close, j + 2);
          j = end == std::string_view::npos ? ere.size() : end + 2;
          continue;
        }
        ++j;
      }
      j = std::min(j + 1, ere.size());
      body.append(ere.substr(i, j - i));
      i = j;
      continue;
    }
    body += c;
    ++i;
  }
  return "(^|" + std::string(kNotWord) + ")(" + body + ")(" + std::string(kNotWord) + "|$)";
}

std::string whole_word_literal(std::string_view text) {
  const std::string literal = ere_literal(text);
  if (text.empty()) return literal;
  auto first = is_word_character(code_point_at(text, 0));
  auto last = is_word_character(code_point_at(text, last_sequence_start(text)));
  if (!first || !last) return *whole_word_ere(literal);  // no groups in a literal to shift
  // Beside a word character \b holds where the neighbour is none; beside
  // any other, \B does.
  return std::string(*first ? "\\b" : "\\B") + literal + (*last ? "\\b" : "\\B");
}

GitResult<std::vector<std::string>> grep_arguments(const std::string& query, const GrepOptions& options) {
  // --no-column and --no-recurse-submodules: a user's grep.column would add
  // a field to each record, and submodule.recurse makes git refuse
  // --untracked.
  std::vector<std::string> args{"grep", "--no-color", "--no-column", "--no-recurse-submodules", "-I",
                                "-n",   "-z",         "--untracked", "--exclude-standard"};
  if (!options.case_sensitive) args.emplace_back("-i");
  std::string pattern = query;
  if (options.whole_word) {
    // git's -w takes every byte past ASCII for a non-word one: "caf" would
    // be a word of "café". The expression carries the boundaries instead.
    if (options.regex) {
      auto bounded = whole_word_ere(query);
      if (!bounded) return fail(std::move(bounded.error()));
      pattern = std::move(*bounded);
    } else {
      pattern = whole_word_literal(query);
    }
    args.emplace_back("-E");
  } else {
    args.emplace_back(options.regex ? "-E" : "-F");
  }
  // "-e": a query that begins with "-" is still the pattern.
  args.insert(args.end(), {"-e", pattern, "--"});
  return args;
}

namespace {

// The latest search of each key and the handle of the one still running.
class SearchTurns {
 public:
  // The handle of a new run: already cancelled when a newer serial began.
  std::shared_ptr<CancelHandle> begin(const SearchTurn& turn) {
    auto handle = std::make_shared<CancelHandle>();
    if (turn.key.empty()) return handle;
    std::lock_guard lock(mutex_);
    auto [it, fresh] = turns_.try_emplace(turn.key);
    Latest& latest = it->second;
    if (!fresh && turn.serial <= latest.serial) {
      handle->cancel();
      return handle;
    }
    if (latest.running) latest.running->cancel();
    latest.serial = turn.serial;
    latest.running = handle;
    return handle;
  }

  void end(const SearchTurn& turn, const std::shared_ptr<CancelHandle>& handle) {
    if (turn.key.empty()) return;
    std::lock_guard lock(mutex_);
    auto it = turns_.find(turn.key);
    if (it != turns_.end() && it->second.running == handle) it->second.running.reset();
  }

 private:
  struct Latest {
    std::uint32_t serial = 0;
    std::shared_ptr<CancelHandle> running;
  };
  std::mutex mutex_;
  // One small entry per key (a page load of a window), kept so that a
  // search that reaches its worker late still knows it was replaced.
  std::map<std::string, Latest> turns_;
};

SearchTurns& search_turns() {
  static SearchTurns turns;
  return turns;
}

}  // namespace

GitResult<GrepResult> search_worktree(const std::string& repo_path, const std::string& query, bool case_sensitive,
                                      bool regex, bool whole_word, const std::optional<std::string>& search_key,
                                      std::optional<std::uint32_t> search_serial) {
  const GrepOptions options{case_sensitive, regex, whole_word};
  // A key without a serial cannot tell newer from older: no turn.
  const SearchTurn turn = search_key && search_serial ? SearchTurn{*search_key, *search_serial} : SearchTurn{};
  if (query.find('\0') != std::string::npos) {
    return fail(GitError::parse("the search text cannot hold a NUL character"));
  }
  if (is_blank(query)) return GrepResult{};
  if (query.size() > kGrepQueryLimit) {
    return fail(GitError::parse("the search text is too long: at most 32,000 bytes"));
  }
  auto args = grep_arguments(query, options);
  if (!args) return fail(std::move(args.error()));
  GrepReader reader;
  auto read = [&reader](std::string_view chunk) {
    return reader.feed(chunk) ? StreamControl::more : StreamControl::stop;
  };
  auto handle = search_turns().begin(turn);
  // C.UTF-8: -i folds and \b knows words in every script, not ASCII alone.
  auto out = run_git_streaming(repo_path, *args, GitAccess::read, read, {GitLocale::utf8, handle.get()});
  search_turns().end(turn, handle);
  if (!out) return fail(std::move(out.error()));
  // Stopped by the reader: the answer is full, git's exit is the kill's.
  if (out->stopped) return reader.finish();
  if (out->code == 1) return GrepResult{};
  if (out->code != 0) {
    std::string_view detail = trim_unicode(out->stderr_text);
    return fail(GitError::parse(detail.empty() ? std::string("search failed") : std::string(detail)));
  }
  return reader.finish();
}

}  // namespace bw
