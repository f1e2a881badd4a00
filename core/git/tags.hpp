// Tags: listing, creating, checking out and deleting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

struct Tag {
  std::string name;
  std::string oid;
  std::string subject;

  bool operator==(const Tag&) const = default;
};

template <class V>
void visit_fields(const Tag& t, V&& field) {
  field("name", t.name);
  field("oid", t.oid);
  field("subject", t.subject);
}

// The for-each-ref format read by parse_tag_list: name, object, subject.
extern const std::string kTagFormat;

// Reads for-each-ref output written with kTagFormat; lines that do not fit
// are skipped.
std::vector<Tag> parse_tag_list(std::string_view text);

// Newest first by creation date.
GitResult<std::vector<Tag>> read_tags(const std::string& repo_path);

// Tags `at` (a revision), or HEAD when it is absent or empty.
GitResult<void> create_tag(const std::string& repo_path, const std::string& name, const std::optional<std::string>& at);
// Detaches HEAD at the tag, even when a branch or a file has the same name.
GitResult<void> checkout_tag(const std::string& repo_path, const std::string& name);
GitResult<void> delete_tag(const std::string& repo_path, const std::string& name);

}  // namespace bw
