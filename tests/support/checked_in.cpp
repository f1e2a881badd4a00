/*
 * Holds a checked-in file against freshly produced text byte for byte, or rewrites it; both ways
 * use one path and answer with an empty string on success.
 */
#include "support/checked_in.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bw::test {

std::string source_path(const std::string& relative) {
  // This file sits in tests/support/ of the source tree.
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / relative).string();
}

std::string compare_checked_in(const std::string& relative, const std::string& expected) {
  std::string path = source_path(relative);
  const char* update = std::getenv("BRIMWATER_UPDATE_FIXTURES");
  // Any value but "1" leaves the file alone.
  if (update && std::string(update) == "1") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << expected;
    return out ? "" : "could not write " + path;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream held;
  held << in.rdbuf();
  // A missing file leaves the stream failed, so it counts as a difference even when `expected` is
  // empty.
  if (in && held.str() == expected) return "";
  return path +
         " is not what the core writes now; rerun this test with BRIMWATER_UPDATE_FIXTURES=1 to rewrite it, "
         "then run the page tests.\nThe core writes:\n" +
         expected;
}

}  // namespace bw::test
