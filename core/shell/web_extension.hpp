// The shell's web-process extension: a library WebKit loads into each web
// process from a folder beside the program.
#pragma once

namespace bw {

// The folder beside the program's executable that holds the extension.
inline constexpr const char* kWebExtensionFolder = "web-extensions";
// The message that asks a web process to give its free heap pages back.
inline constexpr const char* kTrimMessage = "trim-heap";

}  // namespace bw
