# Benchmark tools (`make bench` builds them in build-release/):
#   brimwater-bench        times commands through brimwater-dispatch against raw git
#   bench-minimal-window   a bare GTK 4 + WebKitGTK 6.0 window: the floor of our stack
#   bench-paint-probe      starts a program and reports when its window first shows page content
add_executable(brimwater-bench bench/bench_driver.cpp)
target_link_libraries(brimwater-bench PRIVATE nlohmann_json::nlohmann_json Threads::Threads)
brimwater_warnings(brimwater-bench)

#   brimwater-write-bench  "write_file" of 2 MB against a direct write, fsync and rename
add_executable(brimwater-write-bench bench/write_file_bench.cpp)
target_link_libraries(brimwater-write-bench PRIVATE brimwater_commands)
brimwater_warnings(brimwater-write-bench)

if(BRIMWATER_SHELL)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BENCH_WINDOW_DEPS IMPORTED_TARGET gtk4 webkitgtk-6.0)
  pkg_check_modules(BENCH_X11 IMPORTED_TARGET x11)
  if(BENCH_WINDOW_DEPS_FOUND)
    add_executable(bench-minimal-window bench/minimal_window.c)
    target_link_libraries(bench-minimal-window PRIVATE PkgConfig::BENCH_WINDOW_DEPS)
    # It loads the program's web-process extension, as the program does.
    add_dependencies(bench-minimal-window brimwater-web)
  endif()
  if(BENCH_X11_FOUND)
    add_executable(bench-paint-probe bench/paint_probe.c)
    target_link_libraries(bench-paint-probe PRIVATE PkgConfig::BENCH_X11)
  endif()
endif()

option(BRIMWATER_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(BRIMWATER_FUZZ)
  include(${CMAKE_CURRENT_LIST_DIR}/fuzz.cmake)
endif()
