// Serves the embedded page from our own URI scheme, registered as secure.
#pragma once

namespace bw {

void register_page_scheme();

}  // namespace bw
