// The JSON text of the large read replies, written in one pass. Each gives
// exactly to_json(records).dump(), without building the JSON value.
#pragma once

#include <string>
#include <vector>

#include "core/git/files.hpp"
#include "core/git/log.hpp"
#include "core/git/status.hpp"

namespace bw {

std::string encode_json(const std::vector<TreeFile>& files);
std::string encode_json(const std::vector<Commit>& commits);
std::string encode_json(const StatusResult& status);

}  // namespace bw
