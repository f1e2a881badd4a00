// The JSON text of the large read replies, written in one pass. Each gives
// exactly to_json(records).dump(), without building the JSON value.
#pragma once

#include <string>
#include <vector>

#include "core/git/files.hpp"
#include "core/git/json_writer.hpp"
#include "core/git/log.hpp"
#include "core/git/status.hpp"

namespace bw {

std::string encode_json(const std::vector<TreeFile>& files);
std::string encode_json(const std::vector<Commit>& commits);
std::string encode_json(const StatusResult& status);

// One tree record, as to_json(TreeFile) gives it.
void write_tree_file(JsonWriter& w, std::string_view path, std::string_view status, bool ignored, bool is_dir);

}  // namespace bw
