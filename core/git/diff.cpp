#include "core/git/diff.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "core/git/paths.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

namespace {

FileVersions binary_answer() { return {"", "", true}; }

GitError system_error(int err) { return GitError::parse(std::strerror(err)); }

// Reads the whole regular file open at `fd`, and closes it.
GitResult<std::string> read_regular_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(system_error(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(GitError::parse("not a regular file"));
  }
  // One byte more than the size, so the final empty read needs no growth.
  std::string content;
  content.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == content.size()) content.resize(content.size() + 65536);
    ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(system_error(err));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  content.resize(filled);
  return content;
}

std::string blob_or_empty(const std::string& repo_path, const std::string& spec) {
  auto blob = show_blob(repo_path, spec);
  return blob ? std::move(*blob) : std::string();
}

}  // namespace

GitResult<Section> parse_section(std::string_view mode) {
  if (mode == "unstaged") return Section::unstaged;
  if (mode == "staged") return Section::staged;
  if (mode == "untracked") return Section::untracked;
  return fail(GitError::parse("unknown diff mode: " + std::string(mode)));
}

std::string_view section_name(Section section) {
  switch (section) {
    case Section::unstaged:
      return "unstaged";
    case Section::staged:
      return "staged";
    case Section::untracked:
      return "untracked";
  }
  return "unstaged";
}

bool is_nul_free_utf8(std::string_view bytes) {
  return bytes.find('\0') == std::string_view::npos && is_valid_utf8(bytes);
}

std::vector<std::string> parsed_diff_args(std::string_view subcommand) {
  // Newer git reads diff.srcPrefix and diff.dstPrefix too: the explicit
  // prefixes win over every prefix setting.
  return {"-c",
          "diff.noprefix=false",
          "-c",
          "diff.mnemonicPrefix=false",
          "-c",
          "diff.suppressBlankEmpty=false",
          "--literal-pathspecs",
          std::string(subcommand),
          "--no-color",
          "--no-ext-diff",
          "--no-relative",
          "--submodule=short",
          "--src-prefix=a/",
          "--dst-prefix=b/",
          "-U3"};
}

GitResult<std::string> get_diff(const std::string& repo_path, const std::string& path, bool staged) {
  // A name shown as U+FFFD could be two files: git would answer the one really named so.
  if (auto joined = join_repo_path(repo_path, path); !joined) return fail(joined.error());
  // The patch is applied back for partial staging, so no conversion filter
  // may change its contents either.
  std::vector<std::string> args = parsed_diff_args("diff");
  args.push_back("--no-textconv");
  if (staged) args.push_back("--cached");
  args.push_back("--");
  args.push_back(path);
  return run_git_stdout(repo_path, args, GitAccess::read);
}

GitResult<std::string> show_blob(const std::string& repo_path, const std::string& spec) {
  // The closing "--" keeps a file named like the revision ("HEAD:a.txt") from
  // making it ambiguous; no conversion filter may change the bytes.
  auto out = run_git_raw(repo_path, {"show", "--no-textconv", spec, "--"}, GitAccess::read);
  if (!out) return fail(out.error());
  if (out->code != 0) return fail(GitError::git(out->code, std::string(trim_unicode(out->stderr_text))));
  return std::move(out->stdout_text);
}

GitResult<std::optional<std::string>> read_worktree_text(const std::string& repo_path, const std::string& path) {
  // O_NONBLOCK: a FIFO must not hang us; the type is checked on the open file.
  bool missing = false;
  auto opened = open_repo_file(repo_path, path, O_RDONLY | O_NONBLOCK, missing);
  if (!opened) {
    if (missing) return std::optional<std::string>{};
    return fail(std::move(opened.error()));
  }
  auto content = read_regular_file(opened->release());
  if (!content) return fail(content.error());
  if (!is_nul_free_utf8(*content)) return fail(GitError::parse("binary file"));
  return std::optional<std::string>{std::move(*content)};
}

GitResult<FileVersions> get_file_versions(const std::string& repo_path, const std::string& path,
                                          const std::string& mode) {
  if (auto joined = join_repo_path(repo_path, path); !joined) return fail(joined.error());
  auto section = parse_section(mode);
  if (!section) return fail(section.error());

  // The index entry is named with its stage, so a path like "1:foo" is not
  // read as stage 1 of "foo".
  const std::string index_spec = ":0:" + path;
  if (*section == Section::staged) {
    FileVersions versions;
    versions.old_text = blob_or_empty(repo_path, "HEAD:" + path);
    versions.new_text = blob_or_empty(repo_path, index_spec);
    return versions;
  }

  auto work = read_worktree_text(repo_path, path);
  if (!work) return binary_answer();
  FileVersions versions;
  if (*work) versions.new_text = std::move(**work);
  if (*section == Section::unstaged) versions.old_text = blob_or_empty(repo_path, index_spec);
  return versions;
}

}  // namespace bw
