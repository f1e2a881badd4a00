// Comparison of two branches: what the target adds since it diverged from
// the base ("base...target"), file by file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

struct DiffFile {
  std::string path;  // the new path of a rename
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  std::string patch;  // from its "diff --git " line on

  bool operator==(const DiffFile&) const = default;
};

template <class V>
void visit_fields(const DiffFile& f, V&& field) {
  field("path", f.path);
  field("additions", f.additions);
  field("deletions", f.deletions);
  field("patch", f.patch);
}

// The JSON text of a comparison, written in one pass.
std::string encode_json(const std::vector<DiffFile>& files);

// One file named by the raw records: the path after the change and its
// status letter.
struct ChangedName {
  std::string path;
  char status = 'M';

  bool operator==(const ChangedName&) const = default;
};

// The names of `git diff --raw -z` records (":<modes> <ids> <status>", then
// one path, or two for "R" and "C", each ended by a NUL), in git's order;
// "R" and "C" give their destination. The records end at an empty one or at
// one that does not begin with ":".
std::vector<ChangedName> parse_raw_names(std::string_view records);

// Reads the output of `git diff --raw -z -p` as it arrives, in pieces of any
// size: the raw records name the files, then the patch is cut into them.
// The k-th "diff --git " header takes the k-th name; a type change ("T") is
// written by git as two headers of one path and becomes one file. Headers
// beyond the names take the text after the last " b/" of the header line.
// Each file goes to `done` once complete, its texts as git wrote them (not
// yet read as UTF-8); `done` may take them.
class CompareReader {
 public:
  using Done = std::function<void(DiffFile&)>;

  explicit CompareReader(Done done) : done_(std::move(done)) {}
  // A patch alone, its names already read.
  CompareReader(std::vector<ChangedName> names, Done done)
      : done_(std::move(done)), in_records_(false), names_(std::move(names)) {}

  void feed(std::string_view bytes);
  // The end of the output: the open file is complete.
  void finish();

 private:
  // Takes record bytes; once the records end, puts what follows them in
  // `patch` and answers true.
  bool feed_records(std::string_view bytes, std::string& patch);
  void feed_lines(std::string_view bytes);
  // What one line does to the files (its text is taken by the caller).
  void line(std::string_view text);
  void close_file();

  Done done_;
  bool in_records_ = true;
  std::string pending_;    // records, or a line, not yet ended
  std::size_t token_ = 0;  // where the record token being read begins in `pending_`
  int paths_due_ = 0;      // paths still to come for the record being read
  char status_ = 'M';      // that record's status
  std::vector<ChangedName> names_;
  std::size_t name_ = 0;      // next entry of `names_`
  bool open_ = false;         // `file_` has begun
  bool second_half_ = false;  // the next header is the second of a type change
  bool in_hunks_ = false;     // past the open file's first "@@"
  DiffFile file_;
};

// The patch cut into files as above, its names given.
std::vector<DiffFile> split_patch(std::string_view patch, const std::vector<ChangedName>& names);

GitResult<std::vector<DiffFile>> compare_refs(const std::string& repo_path, const std::string& base,
                                              const std::string& target);

// The same answer as JSON text, written file by file while git runs: the
// patch is never held whole.
GitResult<std::string> compare_refs_json(const std::string& repo_path, const std::string& base,
                                         const std::string& target);

}  // namespace bw
