// The end-to-end suite's control channel: one JSON request a line on a Unix
// socket, one JSON answer a line. Test-only: never part of `brimwater`.
#pragma once

#include <string>

namespace bw::e2e {

void start_control(const std::string& socket_path);

}  // namespace bw::e2e
