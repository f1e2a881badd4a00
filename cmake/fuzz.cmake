# libFuzzer targets (`make fuzz` -> scripts/fuzz.sh, which configures
# build-fuzz/ with clang and BRIMWATER_FUZZ=ON). The libraries are built with
# -fsanitize=fuzzer-no-link,address,undefined through CMAKE_CXX_FLAGS, so the
# targets test exactly the program's code. Targets: fuzz/fuzz_*.cpp.
file(GLOB BRIMWATER_FUZZ_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
set(BRIMWATER_FUZZ_TARGETS "")
foreach(src ${BRIMWATER_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE brimwater_shell_rules)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  list(APPEND BRIMWATER_FUZZ_TARGETS ${name})
endforeach()
add_custom_target(fuzz_targets DEPENDS ${BRIMWATER_FUZZ_TARGETS})
