// The page as the program embeds it (dist/ or the placeholder): the policy it
// is served with, and the chunks of the views loaded on demand.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "core/shell/rules/config.hpp"
#include "core/shell/rules/csp.hpp"
#include "core/shell/rules/page_files.hpp"

namespace bw {
namespace {

std::string directive(const std::string& policy, const std::string& name) {
  std::istringstream parts(policy);
  std::string part;
  while (std::getline(parts, part, ';')) {
    part.erase(0, part.find_first_not_of(' '));
    if (part.starts_with(name + " ")) return part.substr(name.size() + 1);
  }
  return {};
}

TEST(EmbeddedPage, ScriptsComeOnlyFromOurOwnFilesWithoutEval) {
  AppContext context = build_app_context(embedded_page());
  std::string policy = context.policy_for("/index.html");
  EXPECT_EQ(directive(policy, "default-src"), "'self'");
  std::istringstream sources(directive(policy, "script-src"));
  std::string source;
  std::set<std::string> seen;
  while (sources >> source) {
    seen.insert(source);
    // Only our scheme's files and hashed inline code: no eval, no other host.
    EXPECT_TRUE(source == "'self'" || std::regex_match(source, std::regex("'sha256-[A-Za-z0-9+/]+=*'"))) << source;
  }
  EXPECT_TRUE(seen.contains("'self'"));
  EXPECT_EQ(directive(policy, "connect-src"), "'self'");
}

// The files every script imports by a relative name; the scheme answers a
// missing one with the index page, which a module import refuses.
TEST(EmbeddedPage, EveryModuleAScriptImportsIsEmbeddedAsJavaScript) {
  const EmbeddedPage& page = embedded_page();
  const std::regex relative(R"re(["'`](\./[\w.-]+\.m?js)["'`])re");
  std::set<std::string> imported;
  int scripts = 0;
  for (const EmbeddedFile& file : page.files) {
    if (content_type_for(file.path) != "text/javascript") continue;
    ++scripts;
    auto text = decompress(file);
    ASSERT_TRUE(text) << file.path;
    std::string folder(file.path.substr(0, file.path.rfind('/') + 1));
    for (std::sregex_iterator it(text->begin(), text->end(), relative), end; it != end; ++it) {
      std::string key = folder + (*it)[1].str().substr(2);
      imported.insert(key);
      const EmbeddedFile* target = lookup_page_file(page.files, key);
      ASSERT_NE(target, nullptr) << key;
      EXPECT_EQ(target->path, key) << file.path << " imports " << key;
      EXPECT_EQ(content_type_for(target->path), "text/javascript") << key;
    }
  }
  // The built page (not the placeholder) keeps CodeMirror out of its bundle.
  if (find_file(page.files, "/assets/index.js") && scripts > 1) {
    EXPECT_TRUE(imported.contains("/assets/index-codemirror.js"));
  }
}

}  // namespace
}  // namespace bw
