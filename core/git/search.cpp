#include "core/git/search.hpp"

#include <limits>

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

std::vector<std::string> grep_arguments(const std::string& query, const GrepOptions& options) {
  // --no-column and --no-recurse-submodules: a user's grep.column would add
  // a field to each record, and submodule.recurse makes git refuse
  // --untracked.
  std::vector<std::string> args{"grep", "--no-color", "--no-column", "--no-recurse-submodules", "-I",
                                "-n",   "-z",         "--untracked", "--exclude-standard"};
  if (!options.case_sensitive) args.emplace_back("-i");
  args.emplace_back(options.regex ? "-E" : "-F");
  if (options.whole_word) args.emplace_back("-w");
  // "-e": a query that begins with "-" is still the pattern.
  args.insert(args.end(), {"-e", query, "--"});
  return args;
}

GitResult<GrepResult> search_worktree(const std::string& repo_path, const std::string& query, bool case_sensitive,
                                      bool regex, bool whole_word) {
  const GrepOptions options{case_sensitive, regex, whole_word};
  if (query.find('\0') != std::string::npos) {
    return fail(GitError::parse("the search text cannot hold a NUL character"));
  }
  if (is_blank(query)) return GrepResult{};
  if (query.size() > kGrepQueryLimit) {
    return fail(GitError::parse("the search text is too long: at most 32,000 bytes"));
  }
  GrepReader reader;
  auto read = [&reader](std::string_view chunk) {
    return reader.feed(chunk) ? StreamControl::more : StreamControl::stop;
  };
  auto out = run_git_streaming(repo_path, grep_arguments(query, options), GitAccess::read, read);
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
