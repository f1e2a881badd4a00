/*
 * Creates, fills and closes a temporary file, then returns an object that owns its name on disk.
 * An empty path marks an object that owns nothing, the state a move leaves behind, so a file is
 * unlinked by its last owner alone.
 */
#include "core/git/tempfile.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace bw {

namespace {

std::string temp_folder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : folder.string();
}

std::string system_text(int err) { return std::system_category().message(err); }

}  // namespace

GitResult<TempFile> TempFile::create(std::string_view content) {
  std::string pattern = temp_folder() + "/brimwater-XXXXXX";
  // mkostemp opens with O_EXCL and mode 0600: nobody else can own or read it.
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail(GitError::parse("could not create a temporary file: " + system_text(errno)));
  // Owned before the first write, so each failed return below also unlinks the partial file.
  TempFile file(pattern);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, so the write's error is saved first.
      int err = errno;
      ::close(fd);
      return fail(GitError::parse("could not write a temporary file: " + system_text(err)));
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) {
    return fail(GitError::parse("could not write a temporary file: " + system_text(errno)));
  }
  return file;
}

TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // Unlinked before its path is overwritten, or the old file would stay behind.
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempFile::~TempFile() { remove(); }

void TempFile::remove() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace bw
