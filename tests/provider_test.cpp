// The hosting provider read from origin's address.
#include <string>

#include <gtest/gtest.h>

#include "core/git/provider.hpp"
#include "support/git_fixture.hpp"

namespace bw {
namespace {

TEST(Provider, ReadsEachFormOfAddress) {
  struct Case {
    const char* url;
    Provider want;
  };
  const Case cases[] = {
      {"https://github.com/acme/app.git", {"github", "github.com", "acme", "https://github.com/acme/app/pulls"}},
      {"git@github.com:team/app.git", {"github", "github.com", "team", "https://github.com/team/app/pulls"}},
      {"ssh://git@GitHub.com:22/acme/app.git\n", {"github", "GitHub.com", "acme", "https://GitHub.com/acme/app/pulls"}},
      // A password holding "@": the user part ends at the last "@" before the path.
      {"https://bob:p@ss@github.com/o/r.git", {"github", "github.com", "o", "https://github.com/o/r/pulls"}},
      // An "@" in the path belongs to the path.
      {"https://github.com/o/r@x.git", {"github", "github.com", "o", "https://github.com/o/r@x/pulls"}},
      {"https://github.com:8443", {"other", "github.com:8443", "", ""}},
      {"https://gitlab.acme.io/group/sub/app.git",
       {"gitlab", "gitlab.acme.io", "group", "https://gitlab.acme.io/group/sub/app/-/merge_requests"}},
      {"git@bitbucket.org:team/app.git.git",
       {"bitbucket", "bitbucket.org", "team", "https://bitbucket.org/team/app/pull-requests"}},
      {"https://github.com/team/app.git/", {"github", "github.com", "team", "https://github.com/team/app.git/pulls"}},
      // An SSH alias from ~/.ssh/config names no known host.
      {"gh-work:acme/app.git", {"other", "gh-work", "acme", "https://gh-work/acme/app"}},
      {"file:///srv/git/app.git", {"other", "", "srv", ""}},
      {"/srv/git/app.git", {"other", "", "", ""}},
      {"C:\\repos\\app", {"other", "C", "\\repos\\app", "https://C/\\repos\\app"}},
      {"git@github.com:", {"github", "github.com", "", ""}},
      {"", {"none", "", "", ""}},
      {"  \n", {"none", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(provider_from_url(c.url), c.want) << c.url;
}

TEST(Provider, ReadsOriginOfARealRepository) {
  test::isolate_git_environment();
  test::TempRepo repo;
  EXPECT_EQ(detect_provider(repo.path()), Provider{});
  repo.git({"remote", "add", "upstream", "https://github.com/up/app.git"});
  EXPECT_EQ(detect_provider(repo.path()), Provider{});
  repo.git({"remote", "add", "origin", "https://user:secret@github.com/acme/app.git"});
  EXPECT_EQ(detect_provider(repo.path()),
            (Provider{"github", "github.com", "acme", "https://github.com/acme/app/pulls"}));
  EXPECT_EQ(detect_provider(""), Provider{});
  EXPECT_EQ(detect_provider("/nonexistent/brimwater"), Provider{});
}

}  // namespace
}  // namespace bw
