#include "core/git/compare.hpp"

#include "core/git/classify.hpp"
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

namespace {

// A raw record begins with ":"; anything else where one should begin (the
// empty record git ends them with, or the patch) ends the records.
bool ends_records(std::string_view head) { return head.empty() || head.front() != ':'; }

// One token of the raw records: a head ":100644 100644 <id> <id> R086",
// whose last field is the status, then its paths. `paths_due` counts the
// paths still to come (0: a head is next).
void take_record_token(std::string_view token, int& paths_due, char& status, std::vector<ChangedName>& names) {
  if (paths_due == 0) {
    const std::size_t space = token.rfind(' ');
    const std::string_view letters = space == std::string_view::npos ? std::string_view() : token.substr(space + 1);
    status = letters.empty() ? 'M' : letters.front();
    paths_due = status == 'R' || status == 'C' ? 2 : 1;
    return;
  }
  if (--paths_due == 0) names.push_back({std::string(token), status});
}

}  // namespace

std::vector<ChangedName> parse_raw_names(std::string_view records) {
  std::vector<ChangedName> names;
  int paths_due = 0;
  char status = 'M';
  NulTokens tokens(records);
  std::string_view token;
  while (tokens.next(token)) {
    if (paths_due == 0 && ends_records(token)) break;
    take_record_token(token, paths_due, status, names);
  }
  return names;
}

void CompareReader::feed(std::string_view bytes) {
  if (!in_records_) return feed_lines(bytes);
  std::string patch;
  if (feed_records(bytes, patch)) feed_lines(patch);
}

bool CompareReader::feed_records(std::string_view bytes, std::string& patch) {
  pending_.append(bytes);
  for (;;) {
    if (paths_due_ == 0 && token_ < pending_.size() && pending_[token_] != ':') {
      in_records_ = false;
      patch = pending_.substr(pending_[token_] == '\0' ? token_ + 1 : token_);
      pending_.clear();
      return true;
    }
    const std::size_t end = pending_.find('\0', token_);
    if (end == std::string::npos) return false;
    take_record_token(std::string_view(pending_).substr(token_, end - token_), paths_due_, status_, names_);
    token_ = end + 1;
  }
}

namespace {

bool starts_file(std::string_view line) { return line.size() >= 11 && line.starts_with("diff --git "); }

}  // namespace

// The lines of a piece go to the open file's text in runs, not one by one:
// a run ends where a header begins a file, and with the piece.
void CompareReader::feed_lines(std::string_view bytes) {
  std::size_t pos = 0;
  if (!pending_.empty()) {
    const std::size_t eol = bytes.find('\n');
    if (eol == std::string_view::npos) {
      pending_.append(bytes);
      return;
    }
    pending_.append(bytes.substr(0, eol + 1));
    line(pending_);
    if (open_) file_.patch.append(pending_);
    pending_.clear();
    pos = eol + 1;
  }
  std::size_t run = pos;  // where the open file's text not yet taken begins
  while (pos < bytes.size()) {
    const std::size_t eol = bytes.find('\n', pos);
    if (eol == std::string_view::npos) break;
    const std::string_view text = bytes.substr(pos, eol + 1 - pos);
    if (starts_file(text)) {
      if (open_) file_.patch.append(bytes.substr(run, pos - run));
      run = pos;
    }
    line(text);
    pos = eol + 1;
    // Lines before the first file belong to none.
    if (!open_) run = pos;
  }
  if (open_) file_.patch.append(bytes.substr(run, pos - run));
  pending_.append(bytes.substr(pos));
}

// What one line does to the files; its text is taken by the caller.
void CompareReader::line(std::string_view text) {
  if (starts_file(text)) {
    in_hunks_ = false;
    if (second_half_) {
      second_half_ = false;  // same file: its text goes on
    } else {
      close_file();
      open_ = true;
      if (name_ < names_.size()) {
        file_.path = names_[name_].path;
        second_half_ = names_[name_].status == 'T';
        ++name_;
      } else {
        std::string_view rest = text.substr(11);
        if (rest.ends_with('\n')) rest.remove_suffix(1);
        if (rest.ends_with('\r')) rest.remove_suffix(1);
        const std::size_t b = rest.rfind(" b/");
        file_.path = b == std::string_view::npos ? std::string() : std::string(rest.substr(b + 3));
      }
    }
  } else if (open_) {
    // "+++" and "---" are headers only before the first hunk; inside one
    // they are an added "++..." or removed "--..." line.
    if (text.starts_with("@@"))
      in_hunks_ = true;
    else if (in_hunks_ && text.starts_with('+'))
      ++file_.additions;
    else if (in_hunks_ && text.starts_with('-'))
      ++file_.deletions;
  }
}

void CompareReader::close_file() {
  if (!open_) return;
  done_(file_);
  open_ = false;
  file_.path.clear();
  file_.additions = 0;
  file_.deletions = 0;
  file_.patch.clear();  // its room stays for the next file
}

void CompareReader::finish() {
  if (in_records_) {
    // Output that ends within the records: a last path without its NUL.
    if (paths_due_ > 0 && token_ < pending_.size())
      take_record_token(std::string_view(pending_).substr(token_), paths_due_, status_, names_);
    pending_.clear();
    in_records_ = false;
  }
  if (!pending_.empty()) {
    line(pending_);
    if (open_) file_.patch.append(pending_);
    pending_.clear();
  }
  // A patch text that does not end in a line feed still ends each line with one.
  if (open_ && !file_.patch.empty() && !file_.patch.ends_with('\n')) file_.patch.push_back('\n');
  close_file();
}

namespace {

// A file's texts as the answer holds them: UTF-8, invalid bytes as U+FFFD
// (the JSON writer replaces them the same way).
void read_as_text(DiffFile& file) {
  if (!is_valid_utf8(file.path)) file.path = decode_utf8_lossy(file.path);
  if (!is_valid_utf8(file.patch)) file.patch = decode_utf8_lossy(file.patch);
}

}  // namespace

std::vector<DiffFile> split_patch(std::string_view patch, const std::vector<ChangedName>& names) {
  std::vector<DiffFile> files;
  CompareReader reader(names, [&files](DiffFile& file) {
    read_as_text(file);
    files.push_back(std::move(file));
  });
  reader.feed(patch);
  reader.finish();
  return files;
}

namespace {

// One git run: the raw records name the files (NUL-separated, so any path
// comes through whole) and the patch follows in the same output, so the
// k-th name is the k-th patch file. "--" keeps a work-tree file named like
// the range from being read as a path.
GitResult<void> read_comparison(const std::string& repo_path, const std::string& base, const std::string& target,
                                const CompareReader::Done& done) {
  if (auto refused = refuse_option_like(base, "comparison base"); !refused) return fail(refused.error());
  std::vector<std::string> args = parsed_diff_args("diff");
  args.insert(args.end(), {"--raw", "-z", "-p", base + "..." + target, "--"});
  CompareReader reader(done);
  auto out = run_git_streaming(repo_path, args, GitAccess::read, [&reader](std::string_view chunk) {
    reader.feed(chunk);
    return StreamControl::more;
  });
  if (!out) return fail(std::move(out.error()));
  if (out->code != 0) return fail(classify_git_failure("", out->stderr_text, out->code));
  reader.finish();
  return {};
}

}  // namespace

GitResult<std::vector<DiffFile>> compare_refs(const std::string& repo_path, const std::string& base,
                                              const std::string& target) {
  std::vector<DiffFile> files;
  auto read = read_comparison(repo_path, base, target, [&files](DiffFile& file) {
    read_as_text(file);
    files.push_back(std::move(file));
  });
  if (!read) return fail(std::move(read.error()));
  return files;
}

GitResult<std::string> compare_refs_json(const std::string& repo_path, const std::string& base,
                                         const std::string& target) {
  JsonWriter w;
  w.begin_array();
  auto read = read_comparison(repo_path, base, target, [&w](DiffFile& file) { write_value(w, file); });
  if (!read) return fail(std::move(read.error()));
  w.end_array();
  return w.take();
}

}  // namespace bw
