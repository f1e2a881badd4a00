#include "core/git/log.hpp"

#include <algorithm>

#include "core/git/classify.hpp"
#include "core/git/head.hpp"
#include "core/git/log_cache.hpp"
#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

// Room for the keys and punctuation of one commit besides its texts.
constexpr std::size_t kCommitOverhead = 160;

}  // namespace

std::string encode_json(const std::vector<Commit>& commits) {
  std::size_t size = 2;
  for (const auto& c : commits) {
    size += kCommitOverhead + c.hash.size() + c.short_hash.size() + c.author_name.size() + c.author_email.size() +
            c.subject.size() + c.body.size() + 44 * c.parents.size();
    for (const auto& r : c.refs) size += r.name.size() + 32;
  }
  return encode_json(commits, size);
}

namespace {

constexpr std::size_t kLogFields = 9;

std::vector<std::string> log_options(std::uint32_t limit) {
  // The user's configuration must not change what parse_log reads: short
  // decorations, no colour, no signature lines, UTF-8 whatever the log
  // encoding setting says.
  return {"--max-count=" + std::to_string(limit),
          "--no-color",
          "--decorate=short",
          "--no-show-signature",
          "--encoding=UTF-8",
          kLogFormat};
}

}  // namespace

// Every field ends in a NUL, which no commit message can hold, so a subject
// or body with any other character (separators included) reads back whole.
const std::string kLogFormat = "--pretty=format:%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%D%x00%s%x00%b%x00";

std::string_view ref_kind_name(RefKind kind) {
  switch (kind) {
    case RefKind::head:
      return "head";
    case RefKind::tag:
      return "tag";
    case RefKind::remote:
      return "remote";
    case RefKind::local:
      return "local";
  }
  return "local";
}

std::vector<CommitRef> parse_decorations(std::string_view field) {
  std::vector<CommitRef> refs;
  for_each_record(field, ',', [&](std::string_view raw) {
    std::string_view piece = trim_unicode(raw);
    if (piece == "HEAD") {
      refs.push_back({"HEAD", RefKind::head});
    } else if (piece.starts_with("HEAD -> ")) {
      refs.push_back({std::string(piece.substr(8)), RefKind::head});
    } else if (piece.starts_with("tag: ")) {
      refs.push_back({std::string(piece.substr(5)), RefKind::tag});
    } else if (piece.ends_with("/HEAD")) {
      // a remote's default-branch pointer is not shown
    } else if (piece.find('/') != std::string_view::npos) {
      refs.push_back({std::string(piece), RefKind::remote});
    } else {
      refs.push_back({std::string(piece), RefKind::local});
    }
  });
  return refs;
}

std::vector<Commit> parse_log(std::string_view text) {
  std::vector<Commit> commits;
  std::string_view fields[kLogFields];
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\0', start);
    // Text after the last NUL is an unfinished field: its record is dropped.
    if (end == std::string_view::npos) break;
    fields[count++] = text.substr(start, end - start);
    start = end + 1;
    if (count < kLogFields) continue;
    count = 0;

    // git writes a line feed between entries; it leads the next hash.
    std::string_view hash = fields[0];
    hash.remove_prefix(std::min(hash.find_first_not_of('\n'), hash.size()));
    if (is_blank(hash)) continue;

    Commit& c = commits.emplace_back();
    c.hash = hash;
    c.short_hash = fields[1];
    c.parents = split_words(fields[2]);
    c.author_name = fields[3];
    c.author_email = fields[4];
    c.author_time = parse_i64_or_zero(fields[5]);
    c.refs = parse_decorations(fields[6]);
    c.subject = fields[7];
    c.body = trim_end_unicode(fields[8]);
  }
  return commits;
}

GitResult<std::vector<Commit>> get_log(const std::string& repo_path, std::uint32_t limit, bool all_branches) {
  return get_log_with_cache(repo_path, limit, all_branches, shared_log_cache());
}

GitResult<std::vector<Commit>> get_log_with_cache(const std::string& repo_path, std::uint32_t limit, bool all_branches,
                                                  LogCache& cache) {
  // The same state gives git's same answer: the last one stands in for it.
  const auto before = read_log_state(repo_path);
  if (before)
    if (auto kept = cache.find(repo_path, limit, all_branches, *before)) return std::move(*kept);

  std::vector<std::string> args{"log", all_branches ? "--all" : "HEAD", "--date-order"};
  for (auto& option : log_options(limit)) args.push_back(std::move(option));
  // Revisions end here, so a file named like one is never taken for it.
  args.push_back("--");
  auto out = run_git_raw(repo_path, args, GitAccess::read);
  if (!out) return fail(out.error());
  if (out->code == 0) {
    auto commits = parse_log(out->stdout_text);
    // Kept only when nothing moved while git ran, so the answer is the
    // state's own.
    if (before)
      if (auto after = read_log_state(repo_path); after && *after == *before)
        cache.store(repo_path, limit, all_branches, std::move(*after), commits);
    return commits;
  }

  // Only after a failure ask whether HEAD names no commit yet (a new
  // repository): that is an empty history, not an error. The probe is quiet
  // then; anything it says (not a repository, ...) leaves the log's failure.
  if (!all_branches) {
    auto head = head_exists(repo_path);
    if (!head && (head.error().kind() == GitErrorKind::spawn || head.error().kind() == GitErrorKind::timeout))
      return fail(std::move(head.error()));
    if (head && !*head) return std::vector<Commit>{};
  }
  return fail(classify_git_failure(out->stdout_text, out->stderr_text, out->code));
}

GitResult<std::vector<Commit>> file_log(const std::string& repo_path, const std::string& path, std::uint32_t limit) {
  if (auto joined = join_repo_path(repo_path, path); !joined) return fail(joined.error());
  std::vector<std::string> args{"--literal-pathspecs", "log", "--follow"};
  for (auto& option : log_options(limit)) args.push_back(std::move(option));
  args.push_back("--");
  args.push_back(path);
  auto out = run_git_stdout(repo_path, args, GitAccess::read);
  if (!out) return fail(out.error());
  return parse_log(*out);
}

GitResult<std::vector<std::string>> unpushed_commits(const std::string& repo_path) {
  auto out = run_git_raw(repo_path, {"rev-list", "@{u}..HEAD", "--"}, GitAccess::read);
  if (!out) return fail(out.error());
  if (out->code != 0) return std::vector<std::string>{};
  return split_words(out->stdout_text);
}

}  // namespace bw
