# Helpers shared by every component's CMakeLists.txt.

# qm_add_test(<name> SOURCES <files...> LIBS <libs...>)
# Builds one GoogleTest binary (kept out of dist/), linked with testsupport/, and registers
# its cases with CTest.
function(qm_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qm_testsupport GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QM_DIST_DIR="${QM_DIST_DIR}"
    QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QM_DIST_DIR=${QM_DIST_DIR}")
endfunction()

# Fuzz targets. qm_fuzz_target(<name> SOURCES <files...> LIBS <libs...> [CORPUS <dir>]
#   [MAX_LEN <bytes>] [OPTIONS <libFuzzer flags...>])
# Builds fuzz_replay_<name> (testsupport/fuzz_replay.cpp feeds every file of the corpus,
# corpus/<name>/ beside the sources unless CORPUS names another, to the target's
# LLVMFuzzerTestOneInput) and runs it under CTest; with QM_FUZZ (a clang build,
# scripts/fuzz) also the libFuzzer program fuzz_<name> in fuzz/. Every target is listed in
# fuzz/targets.txt of the build (name, program, corpus, max_len, flags), which scripts/fuzz reads.
function(qm_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN" "SOURCES;LIBS;OPTIONS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 65536)
  endif()
  add_executable(fuzz_replay_${name} ${CMAKE_SOURCE_DIR}/testsupport/fuzz_replay.cpp ${F_SOURCES})
  target_link_libraries(fuzz_replay_${name} PRIVATE ${F_LIBS})
  target_include_directories(fuzz_replay_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(fuzz_replay_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME fuzz_replay_${name} COMMAND fuzz_replay_${name} ${F_CORPUS})
  if(QM_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    qm_fuzz_list(${name} fuzz_${name} ${CMAKE_BINARY_DIR}/fuzz/fuzz_${name} ${F_CORPUS} ${F_MAX_LEN} ${F_OPTIONS})
  endif()
endfunction()

# Adds a libFuzzer program built elsewhere to fuzz/targets.txt: its name, build target,
# program file, corpus folder, max_len and extra flags.
function(qm_fuzz_list name target program corpus max_len)
  string(JOIN " " flags ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QM_FUZZ_LIST "${name}\t${target}\t${program}\t${corpus}\t${max_len}\t${flags}")
endfunction()

# ---- What the shared libraries export, and the C++ runtime of the per-document programs ---

set(QM_C_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/c_exports.map)

# qm_c_exports(<target>...): the shared libraries export the C functions their sources mark
# with default visibility and nothing else (cmake/c_exports.map). Hidden visibility alone
# leaves the standard library's template code exported: each such symbol is one more for
# the dynamic loader to bind at every start, and lets one library's copy of a template
# stand in for another's.
function(qm_c_exports)
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${QM_C_EXPORTS_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QM_C_EXPORTS_MAP})
  endforeach()
endfunction()

# qm_c_exports_everywhere(EXCEPT <target>...): qm_c_exports for every shared library and
# module of the source tree but those named (libraries whose interface is C++, or that
# carry a version script of their own). Called once, after every directory is added; the
# global property QM_SHARED_LIBRARIES lists them all, the named ones too.
function(qm_c_exports_everywhere)
  cmake_parse_arguments(E "" "" "EXCEPT" ${ARGN})
  set(dirs ${CMAKE_SOURCE_DIR})
  set(libraries)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
        list(APPEND libraries ${target})
      endif()
    endforeach()
  endwhile()
  set_property(GLOBAL PROPERTY QM_SHARED_LIBRARIES ${libraries})
  list(REMOVE_ITEM libraries ${E_EXCEPT})
  qm_c_exports(${libraries})
endfunction()

# qm_private_cxx_runtime(<target>...): links the C++ runtime (libstdc++ and libgcc) into the
# program or library and keeps its symbols inside it. For docpress and the libraries it
# loads at every start (libkvx.so, libpagecast.so): the shared libstdc++.so makes the
# dynamic loader bind over 3,000 symbol relocations of its own at each start, most of an
# empty conversion's instructions, while a private copy needs only relative ones; and
# libgcc_s.so is one more library to find, map and bind. These objects meet through C
# functions; an exception that still crosses from one into another is caught there as
# before (the copies compare exception types by name, and each copy's unwinder finds every
# object's frames through the dynamic loader). Not in the sanitizer and fuzzing builds,
# whose allocators stand in for the runtime's operator new and delete.
function(qm_private_cxx_runtime)
  if(QM_SANITIZE OR QM_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
      "LINKER:--exclude-libs,libstdc++.a:libgcc.a:libgcc_eh.a")
  endforeach()
endfunction()
