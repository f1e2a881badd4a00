// Committing the staged changes and amending the last commit.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/git/error.hpp"
#include "core/git/json_writer.hpp"

namespace bw {

struct CommitResult {
  std::string summary;  // git's standard output, trimmed
};

template <class V>
void visit_fields(const CommitResult& r, V&& field) {
  field("summary", r.summary);
}

// The message goes to git through a temporary file, untouched. An empty
// message is refused, except when amending: the last commit then keeps its own.
GitResult<CommitResult> make_commit(const std::string& repo_path, const std::string& message, bool amend);

// Whether HEAD is contained in the branch's upstream. No upstream, no commit:
// false.
GitResult<bool> head_in_upstream(const std::string& repo_path);

}  // namespace bw
