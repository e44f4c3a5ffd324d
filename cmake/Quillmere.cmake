# Helpers shared by every component's CMakeLists.txt.

# ---- Rooms and faces ------------------------------------------------------------------
# An #include line names a header by its path from the source root ("common/strings.h").
# A library publishes its face only: the headers that other libraries and programs include
# of it, and what those include of the same library. The sources of a library or program
# see their room (every header of the folders they are in) and the faces of what they
# link; any other header is not found, so a target that includes another library's
# internal header fails to build. Faces and rooms are folders of links to the headers
# under their usual paths, made in the build tree when CMake runs: faces/<target>/ and
# rooms/<target>/. A library links PUBLIC only the libraries whose faces its own face
# includes, so a target sees no more than the faces of what it names itself. Tests, fuzz
# targets and benchmarks, which test internals, see the whole source tree
# (qm_whole_tree).
set(QM_FACES_DIR ${CMAKE_BINARY_DIR}/faces)
set(QM_ROOMS_DIR ${CMAKE_BINARY_DIR}/rooms)

# Makes <folder> anew with a link <folder>/<header> to each header of the source tree.
function(qm_link_headers folder)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${header} OR IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${header})
      message(FATAL_ERROR "${folder}: ${header} is no header of the source tree")
    endif()
    cmake_path(GET header PARENT_PATH parent)
    file(MAKE_DIRECTORY ${folder}/${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${folder}/${header} SYMBOLIC)
  endforeach()
endfunction()

# qm_room(<target>...): the target's own sources see every header (*.h, *.inc) of the
# folders they are in, at or below the folder of its CMakeLists.txt; a source compiled
# from another component's folder brings its own header only. A PRIVATE include folder.
function(qm_room)
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(headers)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")  # objects of another target
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(GET path PARENT_PATH folder)
      cmake_path(IS_PREFIX source_dir ${folder} NORMALIZE own)
      if(own)
        file(GLOB found CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${folder}/*.h ${folder}/*.inc)
        list(APPEND headers ${found})
      else()
        cmake_path(REPLACE_EXTENSION path LAST_ONLY .h OUTPUT_VARIABLE header)
        if(EXISTS ${header})
          cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
          list(APPEND headers ${header})
        endif()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES headers)
    qm_link_headers(${QM_ROOMS_DIR}/${target} ${headers})
    target_include_directories(${target} PRIVATE ${QM_ROOMS_DIR}/${target})
  endforeach()
endfunction()

# qm_library_face(<target> HEADERS <header>...): the target's face, its PUBLIC include
# folder (INTERFACE for a library of headers only); the headers are named by their paths
# from the source root. Also gives the target its room (qm_room).
function(qm_library_face target)
  cmake_parse_arguments(F "" "" "HEADERS" ${ARGN})
  qm_link_headers(${QM_FACES_DIR}/${target} ${F_HEADERS})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${QM_FACES_DIR}/${target})
  else()
    target_include_directories(${target} PUBLIC ${QM_FACES_DIR}/${target})
    qm_room(${target})
  endif()
endfunction()

# qm_outside_face(<name> LIBRARY <library> HEADERS <header>...): a narrower face of a
# library for callers outside its component (the desktop's view of the search engine):
# the library <name> of these headers only, which links <library> without its face.
function(qm_outside_face name)
  cmake_parse_arguments(F "" "LIBRARY" "HEADERS" ${ARGN})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE $<LINK_ONLY:${F_LIBRARY}>)
  qm_library_face(${name} HEADERS ${F_HEADERS})
endfunction()

# qm_use_face(<target> [PUBLIC] <library>...): the target sees the faces of libraries it
# does not link: those it loads at run time (dlopen), those whose files or answers it
# reads, and those whose types alone it names. PUBLIC where the target's own face
# includes them.
function(qm_use_face target)
  cmake_parse_arguments(U "PUBLIC" "" "" ${ARGN})
  set(scope PRIVATE)
  if(U_PUBLIC)
    set(scope PUBLIC)
  endif()
  foreach(library IN LISTS U_UNPARSED_ARGUMENTS)
    target_include_directories(${target} ${scope} $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

# qm_whole_tree(<target>...): the target sees every header of the source tree. For tests,
# fuzz targets, benchmarks and their helpers only, which test internals.
function(qm_whole_tree)
  foreach(target IN LISTS ARGN)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  endforeach()
endfunction()

# qm_add_test(<name> SOURCES <files...> LIBS <libs...>)
# Builds one GoogleTest binary (kept out of dist/), which sees the whole source tree,
# linked with testsupport/, and registers its cases with CTest.
function(qm_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qm_whole_tree(${name})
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
  qm_whole_tree(fuzz_replay_${name})
  set_target_properties(fuzz_replay_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME fuzz_replay_${name} COMMAND fuzz_replay_${name} ${F_CORPUS})
  if(QM_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    qm_whole_tree(fuzz_${name})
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
# object's frames through the dynamic loader). The compiler driver's libm is linked only
# when used: these never call into it, and one library less is one less to map at start.
# Not in the sanitizer and fuzzing builds, whose allocators stand in for the runtime's
# operator new and delete.
function(qm_private_cxx_runtime)
  if(QM_SANITIZE OR QM_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
      "LINKER:--exclude-libs,libstdc++.a:libgcc.a:libgcc_eh.a" "LINKER:--as-needed")
  endforeach()
endfunction()
