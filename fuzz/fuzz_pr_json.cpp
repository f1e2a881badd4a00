// The pull-request readers over arbitrary gh output: any text is either a
// parse failure or a list and a detail made of defaults where it does not fit.
// The one-pass list reader takes only texts the value reader reads, and reads
// them alike.
#include <cstdlib>

#include "core/commands/command.hpp"
#include "core/git/gh.hpp"
#include "core/git/prs.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = bw::fuzz::decoded(data, size);
  auto value = bw::read_gh_json(text);
  auto scanned = bw::scan_pull_requests(text);
  if (scanned && (!value || *scanned != bw::read_pull_requests(*value))) std::abort();
  if (!value) return 0;
  bw::fuzz::must_encode(bw::to_json(bw::read_pull_requests(*value)));
  auto detail = bw::read_pr_detail(*value, 7);
  if (detail.checks_pass + detail.checks_fail + detail.checks_pending !=
      static_cast<std::int64_t>(detail.checks_list.size()))
    std::abort();
  bw::fuzz::must_encode(bw::to_json(detail));
  return 0;
}
