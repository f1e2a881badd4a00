// brimwater-e2e: the program plus a control socket for the end-to-end suite.
//   brimwater-e2e --control /path/to/socket
#include <cstdio>
#include <cstring>
#include <string>

#include "core/shell/start.hpp"
#include "tests/e2e/driver/control.hpp"

int main(int argc, char** argv) {
  std::string socket;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--control") == 0) socket = argv[i + 1];
  if (socket.empty()) {
    std::fprintf(stderr, "usage: brimwater-e2e --control SOCKET\n");
    return 2;
  }
  bw::StartOptions options;
  options.on_ready = [socket] { bw::e2e::start_control(socket); };
  return bw::start_app(options);
}
