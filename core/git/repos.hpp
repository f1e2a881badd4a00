// The repository registry's core step: turning a folder into a `Repo` with a
// stable id, after adding, cloning or initialising it.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

struct Repo {
  std::string id;
  std::string path;
  std::string display_name;

  bool operator==(const Repo&) const = default;
};

template <class V>
void visit_fields(const Repo& r, V&& field) {
  field("id", r.id);
  field("path", r.path);
  field("display_name", r.display_name);
}

// SipHash-1-3 (zero keys) of the path's bytes and one 0xFF, in lower-case hex
// without leading zeros.
std::string repo_id(std::string_view path);

// Last piece of the path split at "/" and "\"; the whole path when that piece
// is empty.
std::string repo_display_name(std::string_view path);

// The folder a clone of `url` goes into: its last "/" or ":" piece without
// trailing ".git"s, or "repository" when nothing is left.
std::string clone_folder_name(std::string_view url);

GitResult<Repo> repo_from_folder(const std::string& path);
GitResult<Repo> clone_into_folder(const std::string& url, const std::string& dest_parent);
GitResult<Repo> init_in_folder(const std::string& path);

}  // namespace bw
