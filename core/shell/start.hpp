// The program's start: facilities, menu, dispatcher, the application
// context built on a thread with an 8 MiB stack, then the event loop.
#pragma once

#include <functional>

namespace bw {

struct StartOptions {
  // Runs on the main thread once the main window and the menu exist.
  std::function<void()> on_ready;
};

// Runs the program; answers the process's exit code.
int start_app(const StartOptions& options = {});

}  // namespace bw
