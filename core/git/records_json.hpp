// The JSON text of the large read replies, written in one pass: exactly
// what to_json(records).dump() gives, without building the JSON value.
#pragma once

#include <string>
#include <vector>

#include "core/git/compare.hpp"
#include "core/git/file_content.hpp"
#include "core/git/files.hpp"
#include "core/git/json_writer.hpp"
#include "core/git/log.hpp"
#include "core/git/status.hpp"

namespace bw {

std::string encode_json(const std::vector<Commit>& commits);
std::string encode_json(const std::vector<FileEntry>& files);
std::string encode_json(const std::vector<DiffFile>& files);

// One tree record, as to_json(TreeFile) gives it (the tree itself is
// written by merge_tree_files_json).
void write_tree_file(JsonWriter& w, std::string_view path, std::string_view status, bool ignored, bool is_dir);

// A file read for viewing: megabytes of text or Base64, copied once.
std::string encode_json(const FileContent& content);

}  // namespace bw
