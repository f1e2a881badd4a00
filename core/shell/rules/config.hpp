// The application context: package information, the main window's settings,
// the content security policy and the embedded page, fixed at build time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/shell/rules/page_files.hpp"

namespace bw {

struct WindowConfig {
  std::string label;
  std::string page;  // below the page origin, e.g. "index.html"
  std::string title;
  int width = 1180;
  int height = 760;
  int min_width = 880;
  int min_height = 560;
  bool has_background = false;
  std::uint32_t background_rgba = 0x0e0f12ff;
};

struct AppContext {
  std::string name = "Brimwater";
  std::string version = "0.2.0";
  int version_major = 0, version_minor = 2, version_patch = 0;
  std::string authors = "Brimwater";
  std::string description = "A fast, native, multi-repo desktop Git client with a built-in light editor.";
  std::string program = "brimwater";
  std::string identifier;
  std::vector<WindowConfig> windows;  // created at start, in order
  std::string security_policy;        // for pages without hashes of their own
  const EmbeddedPage* page = nullptr;

  // The policy of one HTML page: script-src carries the page's hashes.
  std::string policy_for(std::string_view page_path) const;
};

// Builds the context from the embedded page tables.
AppContext build_app_context(const EmbeddedPage& page);

// The window of a repository: label "repo-ID", page "index.html?repo=ID".
WindowConfig repo_window_config(const std::string& repo_id, const std::string& display_name);

}  // namespace bw
