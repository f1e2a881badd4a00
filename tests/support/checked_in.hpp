// Files the page's tests read, written from the core's own encoders and kept
// in the source tree; a core test compares them with what the core writes now.
#pragma once

#include <string>

namespace bw::test {

// The file's path under the source tree (e.g. "src/lib/testing/data/x.json").
std::string source_path(const std::string& relative);

// Empty when the file holds exactly `expected`; otherwise a failure text that
// says how to rewrite it. With BRIMWATER_UPDATE_FIXTURES=1 in the environment
// the file is rewritten instead.
std::string compare_checked_in(const std::string& relative, const std::string& expected);

}  // namespace bw::test
