// A bare repository standing in for the remote "origin" of a work tree.
#pragma once

#include <string>

#include "tests/support/git_fixture.hpp"

namespace bw::test {

class BareRemote {
 public:
  BareRemote() : bare_(true) {}

  const std::string& path() const { return bare_.path(); }

  // Adds this repository as "origin" of `repo` and pushes `branch` with its
  // upstream set.
  void connect(const TempRepo& repo, const std::string& branch = "main") const;

  // Adds a commit to `branch` of the remote through a clone of its own, so
  // the work tree falls behind.
  void push_commit_elsewhere(const std::string& relative, const std::string& content,
                             const std::string& branch = "main") const;

 private:
  TempRepo bare_;
};

}  // namespace bw::test
