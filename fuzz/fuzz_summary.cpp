// The summary readers over arbitrary standard output and error (split at the
// first NUL): no crash, valid UTF-8 out, and nothing a terminal would act on
// (carriage returns, escape characters) is left; a summary is one line.
#include "core/git/operations.hpp"
#include "core/git/remotes.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = bw::fuzz::decoded(data, size);
  const auto [out, err] = bw::fuzz::two_parts(text, std::string_view("\0", 1));
  const std::string summary = bw::output_summary(out, err);
  const std::string whole = bw::output_text(out, err);
  for (const std::string* s : {&summary, &whole}) {
    if (s->find_first_of("\r\x1b") != std::string::npos) __builtin_trap();
    bw::fuzz::must_encode(nlohmann::ordered_json(*s));
  }
  if (summary.find('\n') != std::string::npos) __builtin_trap();
  return 0;
}
