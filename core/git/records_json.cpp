#include "core/git/records_json.hpp"

#include "core/git/json_writer.hpp"

namespace bw {

void write_tree_file(JsonWriter& w, std::string_view path, std::string_view status, bool ignored, bool is_dir) {
  w.begin_object();
  w.key("path").string(path);
  w.key("status").string(status);
  w.key("ignored").boolean(ignored);
  w.key("is_dir").boolean(is_dir);
  w.end_object();
}

namespace {

void write(JsonWriter& w, const Commit& c) {
  w.begin_object();
  w.key("hash").string(c.hash);
  w.key("short").string(c.short_hash);
  w.key("parents").begin_array();
  for (const auto& p : c.parents) w.string(p);
  w.end_array();
  w.key("author_name").string(c.author_name);
  w.key("author_email").string(c.author_email);
  w.key("author_time").number(c.author_time);
  w.key("subject").string(c.subject);
  w.key("body").string(c.body);
  w.key("refs").begin_array();
  for (const auto& r : c.refs) {
    w.begin_object();
    w.key("name").string(r.name);
    w.key("kind").string(ref_kind_name(r.kind));
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void write(JsonWriter& w, const FileEntry& f) {
  w.begin_object();
  w.key("path").string(f.path);
  w.key("status").string(f.status);
  w.key("orig_path");
  if (f.orig_path) w.string(*f.orig_path);
  else w.null();
  w.end_object();
}

void write(JsonWriter& w, const DiffFile& f) {
  w.begin_object();
  w.key("path").string(f.path);
  w.key("additions").number(f.additions);
  w.key("deletions").number(f.deletions);
  w.key("patch").string(f.patch);
  w.end_object();
}

template <class T>
void write_list(JsonWriter& w, const std::vector<T>& items) {
  w.begin_array();
  for (const auto& item : items) write(w, item);
  w.end_array();
}

// Room for the keys and punctuation of one commit besides its texts.
constexpr std::size_t kCommitOverhead = 160;

}  // namespace

std::string encode_json(const std::vector<Commit>& commits) {
  std::size_t size = 2;
  for (const auto& c : commits) {
    size += kCommitOverhead + c.hash.size() + c.short_hash.size() + c.author_name.size() +
            c.author_email.size() + c.subject.size() + c.body.size() + 44 * c.parents.size();
    for (const auto& r : c.refs) size += r.name.size() + 32;
  }
  JsonWriter w(size);
  write_list(w, commits);
  return w.take();
}

std::string encode_json(const std::vector<FileEntry>& files) {
  std::size_t size = 2;
  for (const auto& f : files) size += 48 + 2 * f.path.size() + (f.orig_path ? f.orig_path->size() : 0);
  JsonWriter w(size);
  write_list(w, files);
  return w.take();
}

std::string encode_json(const std::vector<DiffFile>& files) {
  std::size_t size = 2;
  // Escapes make a patch's JSON text somewhat longer than the patch.
  for (const auto& f : files) size += 80 + f.path.size() + f.patch.size() + f.patch.size() / 16;
  JsonWriter w(size);
  write_list(w, files);
  return w.take();
}

std::string encode_json(const FileContent& c) {
  std::size_t reserve = 160 + c.ext.size() + (c.text ? c.text->size() + c.text->size() / 8 : 0) +
                        (c.data_url ? c.data_url->size() : 0);
  JsonWriter w(reserve);
  w.begin_object();
  w.key("kind").string(content_kind_name(c.kind));
  w.key("text").optional_string(c.text);
  w.key("data_url").optional_string(c.data_url);
  w.key("mime").optional_string(c.mime);
  w.key("ext").string(c.ext);
  w.key("size").number(static_cast<std::int64_t>(c.size));
  w.key("no_final_newline").boolean(c.no_final_newline);
  w.end_object();
  return w.take();
}

}  // namespace bw
