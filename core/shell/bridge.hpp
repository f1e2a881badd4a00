// The bridge between a page and the core: one script message handler with
// reply. The page sends one JSON text {cmd, args}; the answer is built in the
// message's own JavaScript context on the main thread.
#pragma once

#include "core/shell/shell.hpp"

namespace bw {

// Installs the page object __BRIMWATER__ and the message handler into a new
// web view's content manager.
void install_bridge(WebKitUserContentManager* manager, const std::string& label);

}  // namespace bw
