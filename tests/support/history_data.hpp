// Captured git outputs of tests/data/history (made by its capture.sh).
#pragma once

#include <string>

namespace bw::test {

std::string captured_history(const std::string& name);

}  // namespace bw::test
