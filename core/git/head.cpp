#include "core/git/head.hpp"

#include "core/git/classify.hpp"
#include "core/git/runner.hpp"
#include "core/git/text.hpp"

namespace bw {

GitResult<bool> head_exists(const std::string& repo_path) {
  // "--quiet" keeps an unborn HEAD silent; anything git says is a failure.
  auto probe = run_git_raw(repo_path, {"rev-parse", "--verify", "--quiet", "HEAD"}, GitAccess::read);
  if (!probe) return fail(std::move(probe.error()));
  if (probe->code == 0) return true;
  if (is_blank(probe->stderr_text)) return false;
  return fail(classify_git_failure(probe->stdout_text, probe->stderr_text, probe->code));
}

}  // namespace bw
