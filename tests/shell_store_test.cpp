// The store behind the page's store facility: file location, atomic writes,
// the unreadable-file rule, and ordering of background writes.
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "core/shell/rules/store.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_env.hpp"

namespace bw {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Runs Store against real files in temporary folders and checks both its memory and what lands on
// disk. A set changes memory and marks the store dirty; save then writes the change out. The same
// write can be done in steps, with snapshot, write and mark_saved, which leaves room for another
// set in between. Several tests list the folder through this helper to see which files a write
// left behind.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, and the tests compare whole lists and positions.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StoreLocation, UsesXdgConfigHomeOrTheHomeFolder) {
  // Held in an optional so that emplace destroys the old override before making the next one for
  // the same variable.
  std::optional<test::ScopedEnv> xdg(std::in_place, "XDG_CONFIG_HOME", "/tmp/cfg");
  EXPECT_EQ(app_config_dir(), "/tmp/cfg/dev.brimwater.Brimwater");
  xdg.emplace("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
  test::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(app_config_dir(), "/home/u/.config/dev.brimwater.Brimwater");
  xdg.emplace("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(app_config_dir(), "/home/u/.config/dev.brimwater.Brimwater");
}

TEST(StoreLocation, StoreNamesStayInsideTheApplicationFolder) {
  EXPECT_EQ(resolve_store_path("brimwater.json", "/c/app"), "/c/app/brimwater.json");
  EXPECT_EQ(resolve_store_path("sub/x.json", "/c/app"), "/c/app/sub/x.json");
  // Some of these would still land inside the folder, such as ./x and a//b, but empty, dot and
  // dot-dot segments are refused outright. In a/../../x the second step up would leave the folder.
  for (const char* bad : {"", "/etc/passwd", "../x.json", "a/../../x", "./x", "a//b", "a/"})
    EXPECT_FALSE(resolve_store_path(bad, "/c/app")) << bad;
  // The length 3 keeps the NUL inside the name; without it the test would pass the harmless name
  // a.
  EXPECT_FALSE(resolve_store_path(std::string("a\0b", 3), "/c/app"));
}

TEST(Store, MissingFileGivesTheDefaultsAndWritesCreateTheFolder) {
  TempDir dir;
  std::string path = dir / "deep/folder/brimwater.json";
  Store store(path, Json{{"settings", Json::object()}});
  EXPECT_EQ(store.data(), (Json{{"settings", Json::object()}}));
  // Starting from defaults does not count as a change, so nothing is pending until the first set.
  EXPECT_FALSE(store.dirty());
  store.set("repos", Json::array({"a"}));
  EXPECT_TRUE(store.dirty());
  ASSERT_TRUE(store.save());
  EXPECT_FALSE(store.dirty());
  // The default settings reach the file too, next to the key that was set.
  EXPECT_EQ(Json::parse(read_file(path)), (Json{{"settings", Json::object()}, {"repos", {"a"}}}));
  EXPECT_EQ(names_in(dir / "deep/folder"), std::vector<std::string>{"brimwater.json"});  // no temporary left
}

TEST(Store, SetKeepsKeyOrder) {
  TempDir dir;
  Store store(dir / "s.json", Json{{"d", 1}});
  store.set("z", 1);
  store.set("a", 2);
  // Keys stay in the order they were added, with the default d first; sorted keys would put a at
  // the front.
  EXPECT_EQ(store.data().dump(), R"({"d":1,"z":1,"a":2})");
  EXPECT_EQ(store.get("z"), Json(1));
  EXPECT_EQ(store.get("missing"), std::nullopt);
}

// Two launches hold one file each in memory; neither may drop the other's keys.
TEST(Store, TwoStoresOfOneFileKeepEachOthersKeys) {
  TempDir dir;
  std::string path = dir / "brimwater.json";
  write_file(path, R"({"repos":["r1"],"settings":{"theme":"light"}})");
  Store first(path, Json::object());
  // Both stores load before either writes, so the second still holds the light theme when the
  // first saves the dark one.
  Store second(path, Json::object());
  first.set("settings", Json{{"theme", "dark"}});
  ASSERT_TRUE(first.save());
  // Saving merges the changed key into the file's current content. Writing the second store's
  // whole memory instead would bring the light theme back.
  second.set("repos", Json::array({"r1", "r2"}));
  ASSERT_TRUE(second.save());
  EXPECT_EQ(Json::parse(read_file(path)), (Json{{"repos", {"r1", "r2"}}, {"settings", {{"theme", "dark"}}}}));
  // The second took the first's theme from the file it merged into.
  EXPECT_EQ(second.get("settings"), (Json{{"theme", "dark"}}));
  // A key changed again while a write was on its way keeps the newer value.
  first.set("ui", 1);
  // The snapshot holds ui as 1 together with a generation number; the set that follows makes
  // memory newer than the snapshot.
  auto snap = first.snapshot();
  first.set("ui", 2);
  auto written = first.write(snap);
  ASSERT_TRUE(written);
  // Returns the keys whose values were taken over from the file. That is repos, where the second
  // store had added r2; ui is left out because its newer value 2 is still waiting to be written.
  EXPECT_EQ(first.mark_saved(snap.generation, *written), std::vector<std::string>{"repos"});
  EXPECT_EQ(first.get("ui"), Json(2));
  EXPECT_EQ(first.get("repos"), Json::array({"r1", "r2"}));
  // Finishing the older write must not clear the flag, or the value 2 would not be saved.
  EXPECT_TRUE(first.dirty());
  ASSERT_TRUE(first.save());
  EXPECT_EQ(Json::parse(read_file(path))["ui"], 2);
}

TEST(Store, UnreadableFileIsMovedAsideBeforeTheFirstWrite) {
  // Covers broken syntax, valid JSON that is not an object, and an empty file. Each gets a fresh
  // folder, so the file counts below start from one.
  for (const std::string content : {"{not json", "[1,2,3]", "\"text\"", ""}) {
    TempDir dir;
    std::string path = dir / "brimwater.json";
    write_file(path, content);
    Store store(path, Json::object());
    EXPECT_TRUE(store.data().empty()) << content;
    EXPECT_EQ(read_file(path), content) << "nothing is touched before a write";
    store.set("ui", Json::object());
    ASSERT_TRUE(store.save());
    auto names = names_in(dir.path());
    ASSERT_EQ(names.size(), 2u) << content;
    // The plain name sorts first because it is a prefix of the moved file's name.
    EXPECT_EQ(names[0], "brimwater.json");
    EXPECT_TRUE(names[1].starts_with("brimwater.json.unreadable-")) << names[1];
    EXPECT_EQ(read_file(dir / names[1]), content);
    EXPECT_EQ(Json::parse(read_file(path)), (Json{{"ui", Json::object()}}));
    // Later writes do not move the good file aside.
    store.set("ui", 1);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
  }
}

TEST(Store, AnOlderBackgroundSnapshotNeverOverwritesANewerOne) {
  TempDir dir;
  std::string path = dir / "s.json";
  Store store(path, Json::object());
  store.set("k", "old");
  auto older = store.snapshot();
  store.set("k", "new");
  auto newer = store.snapshot();
  // The newer snapshot is written first. The older one then reports success without touching the
  // file, so a late background write is not an error.
  ASSERT_TRUE(store.write(newer));
  ASSERT_TRUE(store.write(older));  // arrives late: skipped
  EXPECT_EQ(Json::parse(read_file(path))["k"], "new");
}

TEST(Store, AFailedWriteKeepsTheChangePendingAndTheOldFile) {
  TempDir dir;
  std::string blocker = dir / "file";
  write_file(blocker, "x");
  Store store(blocker + "/s.json", Json::object());  // its folder is a file
  store.set("k", 1);
  auto saved = store.save();
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("Cannot"), std::string::npos) << saved.error();
  // The change stays pending after the failure, so a later save can try again.
  EXPECT_TRUE(store.dirty());
  EXPECT_EQ(read_file(blocker), "x");
}

}  // namespace
}  // namespace bw
