#include "core/git/compare.hpp"

#include <future>

#include "core/git/diff.hpp"
#include "core/git/guard.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

std::string encode_json(const std::vector<DiffFile>& files) {
  std::size_t size = 2;
  // Escapes make a patch's JSON text somewhat longer than the patch.
  for (const auto& f : files) size += 80 + f.path.size() + f.patch.size() + f.patch.size() / 16;
  return encode_json(files, size);
}

std::vector<ChangedName> parse_name_status(std::string_view output) {
  std::vector<ChangedName> names;
  NulTokens tokens(output);
  auto next = [&](std::string_view& token) { return tokens.next(token); };
  std::string_view status;
  while (next(status)) {
    const bool two = !status.empty() && (status[0] == 'R' || status[0] == 'C');
    std::string_view path;
    if (!next(path)) break;
    if (two && !next(path)) break;
    names.push_back({std::string(path), status.empty() ? 'M' : status[0]});
  }
  return names;
}

std::vector<DiffFile> split_patch(std::string_view patch, const std::vector<ChangedName>& names) {
  std::vector<DiffFile> files;
  std::size_t name = 0;        // next entry of `names`
  bool second_half = false;    // the next header is the second of a type change
  bool in_hunks = false;       // past the current file's first "@@"
  std::size_t file_start = 0;  // where the open file's text begins

  auto close_file = [&](std::size_t end) {
    if (!files.empty()) files.back().patch.append(patch.substr(file_start, end - file_start));
  };

  std::size_t pos = 0;
  while (pos < patch.size()) {
    std::size_t eol = patch.find('\n', pos);
    std::size_t next = eol == std::string_view::npos ? patch.size() : eol + 1;
    std::string_view line = patch.substr(pos, next - pos);

    if (line.size() >= 11 && line.starts_with("diff --git ")) {
      close_file(pos);
      file_start = pos;
      in_hunks = false;
      if (second_half) {
        second_half = false;  // same file: its text goes on
      } else if (name < names.size()) {
        files.push_back({names[name].path, 0, 0, {}});
        second_half = names[name].status == 'T';
        ++name;
      } else {
        std::string_view rest = line.substr(11);
        if (rest.ends_with('\n')) rest.remove_suffix(1);
        if (rest.ends_with('\r')) rest.remove_suffix(1);
        std::size_t b = rest.rfind(" b/");
        files.push_back({b == std::string_view::npos ? std::string() : std::string(rest.substr(b + 3)), 0, 0, {}});
      }
    } else if (!files.empty()) {
      // "+++" and "---" are headers only before the first hunk; inside one
      // they are an added "++..." or removed "--..." line.
      if (line.starts_with("@@"))
        in_hunks = true;
      else if (in_hunks && line.starts_with('+'))
        ++files.back().additions;
      else if (in_hunks && line.starts_with('-'))
        ++files.back().deletions;
    }
    pos = next;
  }
  close_file(patch.size());
  // A patch text that does not end in a line feed still ends each line with one.
  if (!files.empty() && !files.back().patch.empty() && !files.back().patch.ends_with('\n'))
    files.back().patch.push_back('\n');
  return files;
}

GitResult<std::vector<DiffFile>> compare_refs(const std::string& repo_path, const std::string& base,
                                              const std::string& target) {
  if (auto refused = refuse_option_like(base, "comparison base"); !refused) return fail(refused.error());
  const std::string range = base + "..." + target;
  // Both runs see the same options, so the k-th name is the k-th patch file;
  // "--" keeps a work-tree file named like the range from being read as a path.
  auto with = [&](std::initializer_list<const char*> extra) {
    std::vector<std::string> args = parsed_diff_args("diff");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(range);
    args.push_back("--");
    return args;
  };
  auto names_run = std::async(std::launch::async, [&repo_path, args = with({"--name-status", "-z"})] {
    return run_git_stdout(repo_path, args, GitAccess::read);
  });
  auto patch = run_git_stdout(repo_path, with({}), GitAccess::read);
  auto names = names_run.get();
  if (!names) return fail(names.error());
  if (!patch) return fail(patch.error());
  return split_patch(*patch, parse_name_status(*names));
}

}  // namespace bw
