// brimwater-write-bench: "write_file" of a 2 MB file against writing the same
// bytes to a temporary file, fsync and rename done directly, interleaved
// round by round in one process.
//
//   brimwater-write-bench FOLDER ROUNDS
//
// FOLDER is made into a fresh repository (on the disk the figures are about:
// a tmpfs makes fsync free). Prints one JSON object of medians in ms.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/commands/dispatch.hpp"
#include "core/git/runner.hpp"

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  return xs.size() % 2 ? xs[xs.size() / 2] : (xs[xs.size() / 2 - 1] + xs[xs.size() / 2]) / 2;
}

bool direct_write(const std::string& target, const std::string& bytes) {
  std::string temp = target + ".direct-tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(temp.c_str(), target.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: brimwater-write-bench FOLDER ROUNDS\n";
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = std::max(1, std::atoi(argv[2]));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  if (auto init = bw::run_git_checked(folder, {"init", "-q"}, bw::GitAccess::change); !init) {
    std::cerr << "git init failed: " << bw::git_error_message(init.error()) << "\n";
    return 1;
  }
  std::string bytes;
  bytes.reserve(2'000'000);
  while (bytes.size() + 64 <= 2'000'000) bytes += "line of text for the write benchmark, about sixty bytes...\n";
  bytes.resize(2'000'000, 'x');
  const bw::Json body{{"repoPath", folder}, {"path", "big.txt"}, {"content", bytes}};
  const bw::CommandRow* row = bw::find_command("write_file");

  std::vector<double> ours, raw;
  for (int round = -2; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    bw::Reply reply = row->handler(bw::CommandArgs("write_file", body));
    double ours_ms = ms_since(start);
    if (!reply.ok) {
      std::cerr << "write_file failed: " << bw::encode_reply(reply).json << "\n";
      return 1;
    }
    start = std::chrono::steady_clock::now();
    if (!direct_write(folder + "/direct.txt", bytes)) {
      std::perror("direct write");
      return 1;
    }
    double raw_ms = ms_since(start);
    if (round >= 0) {
      ours.push_back(ours_ms);
      raw.push_back(raw_ms);
    }
  }
  std::vector<double> paired;
  for (std::size_t i = 0; i < ours.size(); ++i) paired.push_back(ours[i] / raw[i]);
  std::printf("{\"median_ms_ours\": %.3f, \"median_ms_raw\": %.3f, \"paired_ratio\": %.3f}\n", median(ours),
              median(raw), median(paired));
  std::filesystem::remove_all(folder);
  return 0;
}
