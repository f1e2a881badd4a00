// A uniquely named file in the system temporary folder, holding text handed
// to git by path (a patch, a commit message). Removed when the owner ends,
// on every path.
#pragma once

#include <string>
#include <string_view>

#include "core/git/error.hpp"

namespace bw {

class TempFile {
 public:
  // Creates the file (mode 0600) and writes `content` exactly as given.
  static GitResult<TempFile> create(std::string_view content);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& path() const { return path_; }

 private:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  void remove();

  std::string path_;
};

}  // namespace bw
