// The hosting provider read from origin's address.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/git/provider.hpp"
#include "support/git_fixture.hpp"

namespace bw {

static void PrintTo(const Provider& p, std::ostream* os) {
  *os << "{" << p.provider << ", " << p.host << ", " << p.owner << ", " << p.pr_url << "}";
}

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
      {"https://github.com:8443", {"other", "github.com:8443", "", ""}},
      {"https://github.com:443/acme/app.git", {"github", "github.com", "acme", "https://github.com/acme/app/pulls"}},
      {"ssh://github.com/acme/app", {"github", "github.com", "acme", "https://github.com/acme/app/pulls"}},
      {"ssh://git@[::1]:2222/acme/app.git", {"other", "[::1]", "acme", "https://[::1]/acme/app"}},
      {"https://[fe80::1]:8443", {"other", "[fe80::1]:8443", "", ""}},
      {"git@[::1]:acme/app.git", {"other", "[::1]", "acme", "https://[::1]/acme/app"}},
      // In the "://" form every "@" ends a user part, one after the host too.
      {"https://github.com/o/r@x.git", {"other", "x.git", "", ""}},
      // In the scp form a path may hold "@".
      {"git@example.com:o/r@v2.git", {"other", "example.com", "o", "https://example.com/o/r@v2"}},
      {"https://gitlab.acme.io/group/sub/app.git",
       {"gitlab", "gitlab.acme.io", "group", "https://gitlab.acme.io/group/sub/app/-/merge_requests"}},
      {"git@bitbucket.org:team/app.git.git",
       {"bitbucket", "bitbucket.org", "team", "https://bitbucket.org/team/app/pull-requests"}},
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

// Git's own reading of an address: a query or fragment is no part of the
// repository, ".GIT" is the suffix in capitals, and "host:path" needs no "/"
// before its ":".
TEST(Provider, ReadsAnAddressAsGitDoes) {
  struct Case {
    const char* url;
    Provider want;
  };
  const Provider app{"github", "github.com", "o", "https://github.com/o/r/pulls"};
  const Case cases[] = {
      {"https://github.com/o/r.git?access_token=SECRET", app},
      {"https://github.com/o/r#SECRET", app},
      {"https://github.com/o/r/?a=1#b", app},
      {"https://bob:pw@github.com/o/r.git?access_token=SECRET", app},
      {"https://github.com?access_token=SECRET", {"github", "github.com", "", ""}},
      // An "@" after a "?" could be the query's or the password's.
      {"https://github.com/o/r?token=a@SECRET", {"other", "", "", ""}},
      {"https://bob:p#SECRET@github.com/o/r", {"other", "", "", ""}},
      {"https://github.com/o/r.GIT", app},
      {"git@github.com:o/r.Git.git", app},
      {"/srv/a:b/x.git", {"other", "", "", ""}},
      {"./a:b/x.git", {"other", "", "", ""}},
      {"/srv/x://github.com/o/r", {"other", "", "", ""}},
      // Not a scheme: the text before "://" holds an "@".
      {"git@github.com:o/r://x", {"github", "github.com", "o", "https://github.com/o/r://x/pulls"}},
  };
  for (const auto& c : cases) {
    const Provider got = provider_from_url(c.url);
    EXPECT_EQ(got, c.want) << c.url;
    EXPECT_EQ(got.pr_url.find("SECRET"), std::string::npos) << c.url;
    EXPECT_EQ(got.host.find("SECRET"), std::string::npos) << c.url;
  }
}

// A user part with unencoded "/", "@" and ":" in its password: the host is
// the one after it, and no field holds any of it.
TEST(Provider, NothingOfTheUserPartReachesTheAnswer) {
  struct Case {
    const char* url;
    Provider want;
  };
  const Provider github{"github", "github.com", "o", "https://github.com/o/r/pulls"};
  const Case cases[] = {
      {"https://bob:pa/SECRET@github.com/o/r.git", github},
      {"https://bob:p@SECRET@github.com/o/r.git", github},
      {"https://bob:p:SECRET@github.com/o/r.git", github},
      {"https://bob:a/b@c:SECRET@github.com:8443/o/r.git", github},
      {"https://bob/SECRET@github.com/o/r", github},
      {"ssh://bob:pa/SECRET@github.com:22/o/r.git", github},
      {"https://bob:pa/SECRET@github.com", {"github", "github.com", "", ""}},
      {"https://bob:pa/SECRET@github.com:8443", {"other", "github.com:8443", "", ""}},
      {"bob@github.com:o/r.git", github},
      {"bob:SECRET@github.com:o/r.git", github},
      {"bob:pa/SECRET@github.com:o/r.git", github},
      {"bob:p@SECRET@github.com:o/r.git", github},
      {"bob:p:SECRET@github.com:o/r", github},
      // No ":" after the user part: no host can be told from it.
      {"bob:SECRET@github.com/o/r.git", {"other", "", "", ""}},
  };
  for (const auto& c : cases) {
    const Provider got = provider_from_url(c.url);
    EXPECT_EQ(got, c.want) << c.url;
    for (const std::string* field : {&got.provider, &got.host, &got.owner, &got.pr_url}) {
      EXPECT_EQ(field->find("bob"), std::string::npos) << c.url << ": " << *field;
      EXPECT_EQ(field->find("SECRET"), std::string::npos) << c.url << ": " << *field;
    }
  }
}

// Every form of address names the same repository whatever follows its
// path: ".git", a closing "/", both, a query or a fragment (a token, say).
TEST(Provider, EveryFormDropsTheQueryTheFragmentAndAClosingGitOrSlash) {
  const char* forms[] = {
      "https://github.com/o/r",
      "http://github.com/o/r",
      "https://github.com:8443/o/r",
      "https://bob:pw@github.com/o/r",
      "https://x-access-token:ghp_SECRET@github.com:443/o/r",
      "ssh://git@github.com/o/r",
      "ssh://git@github.com:22/o/r",
      "git@github.com:o/r",
      "github.com:o/r",
      "git@github.com:/o/r",
  };
  const char* endings[] = {
      "",
      ".git",
      "/",
      ".git/",
      ".git//",
      ".git/.git/",
      "?token=SECRET",
      "/?token=SECRET",
      ".git?token=SECRET",
      ".git/?token=SECRET",
      "#SECRET",
      ".git#SECRET",
      ".git/#SECRET",
      ".git?a=1#SECRET",
      "?token=SECRET:x",
      "?token=SECRET@x",
      "#SECRET@x:y",
  };
  const Provider want{"github", "github.com", "o", "https://github.com/o/r/pulls"};
  for (const char* form : forms) {
    for (const char* ending : endings) {
      const std::string url = std::string(form) + ending;
      const Provider got = provider_from_url(url);
      // An "@" in the query could be the end of a user part: such an address
      // gives no host rather than one taken from the query.
      const bool ambiguous = std::string_view(ending).find('@') != std::string_view::npos;
      if (ambiguous && got.host.empty()) {
        EXPECT_EQ(got, (Provider{"other", "", "", ""})) << url;
      } else {
        EXPECT_EQ(got, want) << url;
      }
      for (const std::string* field : {&got.provider, &got.host, &got.owner, &got.pr_url})
        EXPECT_EQ(field->find("SECRET"), std::string::npos) << url << ": " << *field;
    }
  }
  // The other services take the same path.
  EXPECT_EQ(provider_from_url("git@gitlab.com:g/s/app.git/?private_token=SECRET"),
            (Provider{"gitlab", "gitlab.com", "g", "https://gitlab.com/g/s/app/-/merge_requests"}));
  EXPECT_EQ(provider_from_url("https://bitbucket.org/t/app.git/#SECRET"),
            (Provider{"bitbucket", "bitbucket.org", "t", "https://bitbucket.org/t/app/pull-requests"}));
  EXPECT_EQ(provider_from_url("https://git.acme.io/t/app.git/"),
            (Provider{"other", "git.acme.io", "t", "https://git.acme.io/t/app"}));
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
  repo.git({"remote", "set-url", "origin", "https://bob:pa/SECRET@github.com/acme/app.git"});
  EXPECT_EQ(detect_provider(repo.path()),
            (Provider{"github", "github.com", "acme", "https://github.com/acme/app/pulls"}));
  EXPECT_EQ(detect_provider(""), Provider{});
  EXPECT_EQ(detect_provider("/nonexistent/brimwater"), Provider{});
}

}  // namespace
}  // namespace bw
