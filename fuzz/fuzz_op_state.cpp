// The stopped-operation reader over arbitrary marker files. The input's
// first byte picks the markers present (bits: rebase-merge, rebase-apply,
// applying, MERGE_HEAD, CHERRY_PICK_HEAD, REVERT_HEAD), the rest holds the
// texts of head-name, the step and the total, separated by NUL. No crash,
// and the answer encodes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/git/operations.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

const std::string& scratch() {
  // Never destroyed: the clean-up at exit still reads it.
  static const std::string& dir = *[] {
    auto* pattern = new std::string("/tmp/fuzz-op-state-XXXXXX");
    if (!::mkdtemp(pattern->data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(scratch()); });
    return pattern;
  }();
  return dir;
}

void put(const std::string& path, std::string_view content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& git_dir = scratch();
  const unsigned bits = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view texts[3];
  std::size_t start = 0;
  for (auto& t : texts) {
    if (start > rest.size()) break;
    std::size_t end = rest.find('\0', start);
    if (end == std::string_view::npos) end = rest.size();
    t = rest.substr(start, end - start);
    start = end + 1;
  }
  const char* folders[] = {"rebase-merge", "rebase-apply"};
  for (const char* folder : folders) {
    const std::string dir = git_dir + "/" + folder;
    for (const char* f : {"head-name", "msgnum", "end", "next", "last", "applying"}) ::unlink((dir + "/" + f).c_str());
    ::rmdir(dir.c_str());
  }
  for (const char* m : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"}) ::unlink((git_dir + "/" + m).c_str());

  for (int i = 0; i < 2; ++i) {
    if (!(bits & (1u << i))) continue;
    const std::string dir = git_dir + "/" + folders[i];
    ::mkdir(dir.c_str(), 0700);
    put(dir + "/head-name", texts[0]);
    put(dir + (i == 0 ? "/msgnum" : "/next"), texts[1]);
    put(dir + (i == 0 ? "/end" : "/last"), texts[2]);
    if (i == 1 && (bits & 4u)) put(dir + "/applying", "");
  }
  if (bits & 8u) put(git_dir + "/MERGE_HEAD", "x");
  if (bits & 16u) put(git_dir + "/CHERRY_PICK_HEAD", "x");
  if (bits & 32u) put(git_dir + "/REVERT_HEAD", "x");

  const auto state = bw::op_state_in_git_dir(git_dir);
  if (state && (bits & 3u) == 2u && (bits & 4u)) __builtin_trap();  // a stopped am is no operation
  bw::fuzz::must_encode(bw::to_json(state));
  return 0;
}
