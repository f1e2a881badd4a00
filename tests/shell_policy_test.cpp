// The content security policy and the access table of the page facilities.
#include <gtest/gtest.h>

#include "core/shell/rules/access.hpp"
#include "core/shell/rules/config.hpp"
#include "core/shell/rules/csp.hpp"

namespace bw {
namespace {

// Pins the exact policy text, then follows script hashes from a page description into the policy
// of each page, and checks which windows may call which operations. Hashes arrive already wrapped
// in single quotes and are joined by spaces after 'self' in script-src. Window labels tie the
// parts together: repo_window_config builds a label from the repository id, and access_refusal
// accepts labels of that form.
TEST(ContentSecurityPolicy, HasTheEightDirectivesInOrderWithTheBundleHash) {
  const std::string hash = "'sha256-8EJPgD+y12420cTQfMyHnhq8Th3xlpoAFlXvG7QCAqA='";
  EXPECT_EQ(content_security_policy(std::vector<std::string>{hash}),
            "default-src 'self'; script-src 'self' " + hash +
                "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https://avatars.githubusercontent.com "
                "https://www.gravatar.com; media-src 'self' data: blob:; object-src data: blob:; font-src 'self'; "
                "connect-src 'self'");
  // With no hashes the directive closes right after 'self', without a trailing space. The 40
  // characters end at the first letter of style-src.
  EXPECT_EQ(content_security_policy({}).substr(0, 40), "default-src 'self'; script-src 'self'; s");
}

TEST(ContentSecurityPolicy, EachPageGetsTheSharedHashesThenItsOwn) {
  static const std::string_view shared[] = {"'sha256-A'"};
  static const std::string_view inline_hashes[] = {"'sha256-B'"};
  // The first page has no hashes of its own and so gets just the shared one. The second gets the
  // shared hash followed by its own, in that order.
  static const PageScriptHashes pages[] = {{"/index.html", {}}, {"/other.html", inline_hashes}};
  static const EmbeddedPage page{{}, shared, pages};
  EXPECT_EQ(policy_hashes(page, "/index.html"), std::vector<std::string>{"'sha256-A'"});
  EXPECT_EQ(policy_hashes(page, "/other.html"), (std::vector<std::string>{"'sha256-A'", "'sha256-B'"}));
  AppContext context = build_app_context(page);
  EXPECT_NE(context.policy_for("/other.html").find("script-src 'self' 'sha256-A' 'sha256-B';"), std::string::npos);
  // Must stop the test on failure, since the next lines index the first window.
  ASSERT_EQ(context.windows.size(), 1u);
  EXPECT_EQ(context.windows[0].label, "main");
  EXPECT_EQ(context.windows[0].title, "Brimwater");
  EXPECT_EQ(context.identifier, "dev.brimwater.Brimwater");
  // The id goes into the label and the page's query, the name into the title. The query does not
  // disturb the page lookup, which drops it and finds the index page.
  WindowConfig repo = repo_window_config("9f3a", "demo");
  EXPECT_EQ(repo.label, "repo-9f3a");
  EXPECT_EQ(repo.page, "index.html?repo=9f3a");
  EXPECT_EQ(repo.title, "Brimwater \u2014 demo");
  EXPECT_EQ(repo.min_width, 880);
  EXPECT_EQ(repo.min_height, 560);
}

// The middle value stays null, as access_refusal reaches its answers here without it.
constexpr FacilityRow kTable[] = {
    {"store.get", nullptr, Callers::app_windows},
    {"window.destroy", nullptr, Callers::app_windows},
};

// A call is granted when the operation is in the table, the label is main or starts with repo-,
// and the page is of the shell's own origin. Matching is case-sensitive, so Store.get and Main are
// refused. The prefix alone is enough: repo- passes with an empty id, but repo without the dash
// does not. Each refusal message names the condition that failed.
TEST(AccessTable, GrantsTheTablesOperationsAndRefusesEverythingElse) {
  struct Case {
    const char* operation;
    const char* label;
    bool own_origin;
    const char* refusal;  // nullptr: granted
  };
  const Case cases[] = {
      {"store.get", "main", true, nullptr},
      {"window.destroy", "repo-9f3a", true, nullptr},
      {"store.get", "repo-", true, nullptr},
      {"store.set", "main", true, "Operation store.set is not offered by this shell."},
      {"Store.get", "main", true, "Operation Store.get is not offered by this shell."},
      {"store.get", "settings", true, "Operation store.get is not available to window settings."},
      {"store.get", "Main", true, "Operation store.get is not available to window Main."},
      {"store.get", "repo", true, "Operation store.get is not available to window repo."},
      {"store.get", "main", false, "Operation store.get is not available to this page."},
      {"store.get", "repo-1", false, "Operation store.get is not available to this page."},
      {"", "main", true, "Operation  is not offered by this shell."},
  };
  for (const auto& c : cases) {
    auto refusal = access_refusal(kTable, c.operation, c.label, c.own_origin);
    // Granted rows need their own branch, because building a std::string from a null pointer is
    // undefined.
    if (c.refusal)
      EXPECT_EQ(refusal, std::string(c.refusal)) << c.operation << " " << c.label;
    else
      EXPECT_EQ(refusal, std::nullopt) << c.operation << " " << c.label;
  }
}

}  // namespace
}  // namespace bw
