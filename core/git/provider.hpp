// Which hosting service the "origin" remote points to, read from its address.
#pragma once

#include <string>
#include <string_view>

#include "core/git/json_writer.hpp"

namespace bw {

struct Provider {
  std::string provider = "none";  // "github", "gitlab", "bitbucket", "other" or "none"
  std::string host;
  std::string owner;
  std::string pr_url;

  bool operator==(const Provider&) const = default;
};

template <class V>
void visit_fields(const Provider& p, V&& field) {
  field("provider", p.provider);
  field("host", p.host);
  field("owner", p.owner);
  field("pr_url", p.pr_url);
}

// The provider of a remote address; "none" for a blank one.
Provider provider_from_url(std::string_view url);

// Reads origin's address; every failure of that read is the "none" answer.
Provider detect_provider(const std::string& repo_path);

}  // namespace bw
