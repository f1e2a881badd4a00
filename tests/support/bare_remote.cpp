/*
 * Moves a bare remote on from a second repository; the branch has to be pushed there first, since
 * the fetch in push_commit_elsewhere needs it to exist.
 */
#include "tests/support/bare_remote.hpp"

namespace bw::test {

void BareRemote::connect(const TempRepo& repo, const std::string& branch) const {
  repo.git({"remote", "add", "origin", path()});
  repo.git({"push", "-q", "-u", "origin", branch});
}

void BareRemote::push_commit_elsewhere(const std::string& relative, const std::string& content,
                                       const std::string& branch) const {
  TempRepo other;
  other.git({"remote", "add", "origin", path()});
  other.git({"fetch", "-q", "origin", branch});
  // Starts from the fetched tip, so the push below is a fast-forward.
  other.git({"checkout", "-q", "-B", branch, "origin/" + branch});
  other.commit_file(relative, content, "elsewhere: " + relative);
  other.git({"push", "-q", "origin", branch});
}

}  // namespace bw::test
