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
