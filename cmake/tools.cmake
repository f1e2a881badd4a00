# brimwater-dispatch: one JSON request a line on standard input, one JSON
# answer a line on standard output, through the program's own dispatcher.
add_executable(brimwater-dispatch tools/brimwater_dispatch.cpp)
target_link_libraries(brimwater-dispatch PRIVATE brimwater_commands)
brimwater_warnings(brimwater-dispatch)

# The page-file tests make Brotli streams of their own.
pkg_check_modules(BROTLIENC IMPORTED_TARGET libbrotlienc)
if(TARGET shell_page_files_test AND BROTLIENC_FOUND)
  target_link_libraries(shell_page_files_test PRIVATE PkgConfig::BROTLIENC)
endif()

# The page as the program embeds it: its policy and its chunks. Built here,
# beside the rule that generates the embedded tables.
if(BRIMWATER_SHELL)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(shell_embedded_page_test tests/embedded/shell_embedded_page_test.cpp ${BRIMWATER_EMBEDDED})
  target_link_libraries(shell_embedded_page_test PRIVATE brimwater_shell_rules GTest::gtest GTest::gtest_main)
  brimwater_warnings(shell_embedded_page_test)
  gtest_discover_tests(shell_embedded_page_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endif()
