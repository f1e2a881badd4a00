/*
 * Runs `git status` in its NUL-separated porcelain v2 form and sorts the records into one
 * StatusResult. Each record's first character picks how it is read: branch headers set single
 * fields, while changed, renamed, conflicted and untracked paths go to their own lists. A renamed
 * path takes two tokens, so the loop and that case draw from the same token stream. Records that
 * do not fit are skipped, and only a failed git run gives an error.
 */
#include "core/git/status.hpp"

#include "core/git/log.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

// Splits at single spaces into at most `count` fields, like a bounded split:
// gives the first field and the last one (which keeps any further spaces).
// False when there are fewer than `count` fields.
bool outer_fields(std::string_view rest, int count, std::string_view& first, std::string_view& last) {
  // `pos` is where the next field starts. With count 3, "a b c d" gives first "a" and last "c d",
  // which is how a path with spaces stays whole.
  std::size_t pos = 0;
  std::size_t first_end = std::string_view::npos;
  for (int i = 1; i < count; ++i) {
    std::size_t space = rest.find(' ', pos);
    if (space == std::string_view::npos) return false;
    if (i == 1) first_end = space;
    pos = space + 1;
  }
  first = count == 1 ? rest : rest.substr(0, first_end);
  last = rest.substr(pos);
  return true;
}

void read_ab(StatusResult& status, std::string_view rest) {
  for (const std::string& word : split_words(rest)) {
    // The sign picks the side and is cut off before parsing, so "+2 -1" gives ahead 2 and behind
    // 1, both positive.
    if (word[0] == '+')
      status.ahead = parse_i64_or_zero(std::string_view(word).substr(1));
    else if (word[0] == '-')
      status.behind = parse_i64_or_zero(std::string_view(word).substr(1));
  }
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string encode_json(const std::vector<FileEntry>& files) {
  std::size_t size = 2;
  // The size passed on is an estimate: one entry with a 10-byte path and no original path counts 2
  // + 48 + 20 = 70.
  for (const auto& f : files) size += 48 + 2 * f.path.size() + (f.orig_path ? f.orig_path->size() : 0);
  return encode_json(files, size);
}

void push_status_entry(StatusResult& status, std::string_view xy, std::string_view path,
                       std::optional<std::string_view> orig_path) {
  // A missing character counts as ".", meaning unchanged on that side. "MM" puts the path in both
  // lists, ".M" in unstaged alone.
  std::string_view x = xy.empty() ? std::string_view(".") : first_character(xy);
  std::string_view y = xy.size() > x.size() ? first_character(xy.substr(x.size())) : std::string_view(".");
  auto orig = [&]() -> std::optional<std::string> {
    return orig_path ? std::optional<std::string>(std::string(*orig_path)) : std::nullopt;
  };
  if (x != ".") status.staged.push_back({std::string(path), std::string(x), orig()});
  if (y != ".") status.unstaged.push_back({std::string(path), std::string(y), orig()});
}

StatusResult parse_status(std::string_view output) {
  StatusResult status;
  NulTokens tokens(output);
  auto next_token = [&](std::string_view& token) { return tokens.next(token); };

  std::string_view token;
  while (next_token(token)) {
    // The cases below read token[1], so shorter tokens must go first.
    if (token.size() < 2) continue;
    std::string_view first, last;
    switch (token[0]) {
      case '#': {
        if (token[1] != ' ') break;
        constexpr std::string_view kOid = "# branch.oid ";
        constexpr std::string_view kHead = "# branch.head ";
        constexpr std::string_view kUpstream = "# branch.upstream ";
        constexpr std::string_view kAb = "# branch.ab ";
        if (starts_with(token, kOid)) {
          status.oid = std::string(trim_unicode(token.substr(kOid.size())));
        } else if (starts_with(token, kHead)) {
          std::string_view head = trim_unicode(token.substr(kHead.size()));
          // A detached head sets the flag and leaves `branch` untouched.
          if (head == "(detached)")
            status.detached = true;
          else
            status.branch = std::string(head);
        } else if (starts_with(token, kUpstream)) {
          status.upstream = std::string(trim_unicode(token.substr(kUpstream.size())));
        } else if (starts_with(token, kAb)) {
          read_ab(status, token.substr(kAb.size()));
        }
        break;
      }
      case '1':
        // The counts are the fields after the type character, path included: 8 here, 9 for a
        // rename with its score, 10 for a conflict.
        if (token[1] == ' ' && outer_fields(token.substr(2), 8, first, last))
          push_status_entry(status, first, last, std::nullopt);
        break;
      case '2':
        if (token[1] == ' ' && outer_fields(token.substr(2), 9, first, last)) {
          std::string_view source;
          // With -z the original path is the next token; left in the stream, it would be read as a
          // record of its own.
          if (next_token(source))
            push_status_entry(status, first, last, source);
          else
            push_status_entry(status, first, last, std::nullopt);
        }
        break;
      case 'u':
        if (token[1] == ' ' && outer_fields(token.substr(2), 10, first, last)) {
          // Only the first letter of the pair is kept: "DU" is listed as "D".
          std::string_view letter = first.empty() ? std::string_view("U") : first_character(first);
          status.conflicts.push_back({std::string(last), std::string(letter), std::nullopt});
        }
        break;
      case '?':
        if (token[1] == ' ') status.untracked.push_back({std::string(token.substr(2)), "?", std::nullopt});
        break;
      default:
        break;
    }
  }
  return status;
}

GitResult<StatusResult> read_status(const std::string& repo_path) {
  // Paths from the top of the work tree whatever status.relativePaths says;
  // the untracked setting is overridden by the flag.
  auto out = run_git_stdout(
      repo_path,
      {"-c", "status.relativePaths=false", "status", "--porcelain=v2", "--branch", "--untracked-files=all", "-z"},
      GitAccess::read);
  if (!out) return fail(std::move(out.error()));
  return parse_status(*out);
}

}  // namespace bw
