/*
 * Turns lists of commits, file entries and diffs, and a single file's content, into JSON text.
 * Each encode_json adds up an estimated length, gives it to a JsonWriter, lets write_value walk
 * the records and takes the finished text. The estimate does not decide which fields are written,
 * so it may be rough.
 */
#include "core/git/records_json.hpp"

#include "core/git/json_writer.hpp"
#include "core/git/record_fields.hpp"

namespace bw {

void write_tree_file(JsonWriter& w, std::string_view path, std::string_view status, bool ignored, bool is_dir) {
  write_value(w, TreeFileView{path, status, ignored, is_dir});
}

namespace {

// Room for the keys and punctuation of one commit besides its texts.
constexpr std::size_t kCommitOverhead = 160;

}  // namespace

std::string encode_json(const std::vector<Commit>& commits) {
  // Starts at 2 for the list's brackets.
  std::size_t size = 2;
  for (const auto& c : commits) {
    size += kCommitOverhead + c.hash.size() + c.short_hash.size() + c.author_name.size() + c.author_email.size() +
            c.subject.size() + c.body.size() + 44 * c.parents.size();
    for (const auto& r : c.refs) size += r.name.size() + 32;
  }
  JsonWriter w(size);
  write_value(w, commits);
  return w.take();
}

std::string encode_json(const std::vector<FileEntry>& files) {
  std::size_t size = 2;
  // A 10-byte path without an orig_path adds 48 + 20 = 68.
  for (const auto& f : files) size += 48 + 2 * f.path.size() + (f.orig_path ? f.orig_path->size() : 0);
  JsonWriter w(size);
  write_value(w, files);
  return w.take();
}

std::string encode_json(const std::vector<DiffFile>& files) {
  std::size_t size = 2;
  // Escapes make a patch's JSON text somewhat longer than the patch.
  for (const auto& f : files) size += 80 + f.path.size() + f.patch.size() + f.patch.size() / 16;
  JsonWriter w(size);
  write_value(w, files);
  return w.take();
}

std::string encode_json(const FileContent& c) {
  // 800 bytes of text with ext "txt" and no data_url give 160 + 3 + 900 = 1063; the extra eighth
  // leaves room for escapes.
  std::size_t reserve =
      160 + c.ext.size() + (c.text ? c.text->size() + c.text->size() / 8 : 0) + (c.data_url ? c.data_url->size() : 0);
  JsonWriter w(reserve);
  write_value(w, c);
  return w.take();
}

}  // namespace bw
