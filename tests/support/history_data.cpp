/*
 * Reads a captured output by a path built from this source file's own location, two folders up.
 */
#include "tests/support/history_data.hpp"

#include <filesystem>

#include "tests/support/git_fixture.hpp"

namespace bw::test {

std::string captured_history(const std::string& name) {
  namespace fs = std::filesystem;
  return read_file((fs::path(__FILE__).parent_path().parent_path() / "data/history" / name).string());
}

}  // namespace bw::test
