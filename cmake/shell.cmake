# The GTK program `brimwater`: the shell's GTK files, the dispatcher and the
# handlers, and the page's build output embedded as compressed tables.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_DEPS REQUIRED IMPORTED_TARGET gtk4 webkitgtk-6.0 libsoup-3.0 gio-unix-2.0)
find_program(NODE_EXECUTABLE node REQUIRED)

# The page: dist/ when the page has been built, else a placeholder page. The
# end-to-end program embeds dist-e2e/, the same page built with its test handle.
set(BRIMWATER_PLACEHOLDER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tools/placeholder-page)
function(brimwater_embed_page page_dir output)
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS ${page_dir}/* ${BRIMWATER_PLACEHOLDER_DIR}/*)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/embed-page.mjs
            ${page_dir} ${BRIMWATER_PLACEHOLDER_DIR} ${output}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/embed-page.mjs ${page_files}
    COMMENT "Embedding the page of ${page_dir}"
    VERBATIM)
  set_source_files_properties(${output} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()
set(BRIMWATER_EMBEDDED ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_page.cpp)
set(BRIMWATER_EMBEDDED_E2E ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_page_e2e.cpp)
brimwater_embed_page(${CMAKE_CURRENT_SOURCE_DIR}/dist ${BRIMWATER_EMBEDDED})
brimwater_embed_page(${CMAKE_CURRENT_SOURCE_DIR}/dist-e2e ${BRIMWATER_EMBEDDED_E2E})

# The default window icon, compiled into the program as a GResource.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
set(BRIMWATER_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/icon)
set(BRIMWATER_ICON_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/window_icon.c)
add_custom_command(
  OUTPUT ${BRIMWATER_ICON_SOURCE}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/window-icon.mjs ${BRIMWATER_ICON_DIR}
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${BRIMWATER_ICON_DIR} --generate-source
          --manual-register --c-name=bw_window_icon --target=${BRIMWATER_ICON_SOURCE}
          ${BRIMWATER_ICON_DIR}/icon.gresource.xml
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/window-icon.mjs
  COMMENT "Drawing the window icon"
  VERBATIM)

# Every file of core/shell/ but the program's entry and the web-process extension.
file(GLOB BRIMWATER_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/shell/*.cpp)
list(REMOVE_ITEM BRIMWATER_SHELL_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/shell/main.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/core/shell/web_extension.cpp)
add_library(brimwater_shell STATIC ${BRIMWATER_SHELL_SOURCES} ${BRIMWATER_ICON_SOURCE})
target_link_libraries(brimwater_shell PUBLIC brimwater_shell_rules PkgConfig::SHELL_DEPS)
brimwater_warnings(brimwater_shell)
# Generated tables are plain data; keep their warnings out of our -Werror.
set_source_files_properties(${BRIMWATER_ICON_SOURCE} PROPERTIES COMPILE_OPTIONS "-w")

# The web-process extension, loaded by WebKit from web-extensions/ beside the
# program (core/shell/web_extension.cpp).
pkg_check_modules(WEB_EXTENSION_DEPS REQUIRED IMPORTED_TARGET webkitgtk-web-process-extension-6.0)
add_library(brimwater-web MODULE ${CMAKE_CURRENT_SOURCE_DIR}/core/shell/web_extension.cpp)
target_link_libraries(brimwater-web PRIVATE PkgConfig::WEB_EXTENSION_DEPS)
target_include_directories(brimwater-web PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(brimwater-web PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/web-extensions)
brimwater_warnings(brimwater-web)

add_executable(brimwater core/shell/main.cpp ${BRIMWATER_EMBEDDED})
target_link_libraries(brimwater PRIVATE brimwater_shell)
add_dependencies(brimwater brimwater-web)
brimwater_warnings(brimwater)

# The same program plus a test-only control socket, for the end-to-end suite.
file(GLOB BRIMWATER_E2E_DRIVER CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/driver/*.cpp)
if(BRIMWATER_E2E_DRIVER)
  add_executable(brimwater-e2e ${BRIMWATER_E2E_DRIVER} ${BRIMWATER_EMBEDDED_E2E})
  target_link_libraries(brimwater-e2e PRIVATE brimwater_shell)
  add_dependencies(brimwater-e2e brimwater-web)
  brimwater_warnings(brimwater-e2e)
endif()
