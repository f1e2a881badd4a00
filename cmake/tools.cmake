# The shell's GTK-free parts (scheme lookup, content security policy, access
# table, store file rules, path checks) live with the dispatcher, so the
# tests, the headless tool and the program all use the same code.
find_package(fmt REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
target_sources(brimwater_commands PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/core/shell_paths.cpp)
foreach(part page_files csp access store config)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/core/${part}.cpp)
    target_sources(brimwater_commands PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/${part}.cpp)
  endif()
endforeach()
target_link_libraries(brimwater_commands PUBLIC fmt::fmt PkgConfig::BROTLIDEC)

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
