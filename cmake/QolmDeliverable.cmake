# Builds a deliverable of the package in both editions from one set of sources.
#
#   qolm_deliverable(<name> DIRS <dir>... [EXCLUDE <path>...] [LINK <deliverable>...]
#                    [CE5_OUTPUT_NAME <n>])
#
# For each edition <ed> (ce6, ce5) this makes
#   <name>_<ed>_obj   object library of every *.cpp in DIRS and their
#                     sub-folders (files ending in
#                     .shared.cpp excepted, and every file or folder that
#                     EXCLUDE names), compiled with QX_EDITION_CE5 0 or 1;
#   <name>_<ed>_core  static library of those objects, which the unit tests link;
#   <name>_<ed>       the shared library, written to <build>/<ed>/, that exports
#                     exactly the names the *.exports files in DIRS list for <ed>;
#                     *.shared.cpp files are compiled into it alone;
#   a test exports.<name>.<ed> that compares `nm -D --defined-only` with the list.
#
# An *.exports file holds one name per line followed by the editions that
# export it ("both", "ce6" or "ce5"); '#' starts a comment.

set(QOLM_EDITIONS ce6 ce5)
set(QOLM_SOURCE_ROOT ${CMAKE_SOURCE_DIR})

function(qolm_edition_settings target ed)
  if(ed STREQUAL "ce5")
    target_compile_definitions(${target} PUBLIC QX_EDITION_CE5=1)
  else()
    target_compile_definitions(${target} PUBLIC QX_EDITION_CE5=0)
  endif()
  target_include_directories(${target} PUBLIC ${QOLM_SOURCE_ROOT})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()
endfunction()

function(qolm_deliverable name)
  cmake_parse_arguments(D "" "CE5_OUTPUT_NAME" "DIRS;LINK;EXCLUDE" ${ARGN})
  set(srcs "")
  set(shared_srcs "")
  set(export_files "")
  foreach(d ${D_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${QOLM_SOURCE_ROOT}/${d}/*.cpp)
    file(GLOB_RECURSE sh CONFIGURE_DEPENDS ${QOLM_SOURCE_ROOT}/${d}/*.shared.cpp)
    file(GLOB_RECURSE e CONFIGURE_DEPENDS ${QOLM_SOURCE_ROOT}/${d}/*.exports)
    if(sh)
      list(REMOVE_ITEM s ${sh})
    endif()
    list(APPEND srcs ${s})
    list(APPEND shared_srcs ${sh})
    list(APPEND export_files ${e})
  endforeach()
  foreach(x ${D_EXCLUDE})
    string(REGEX REPLACE "([.+*?^$()|])" "\\\\\\1" x "${QOLM_SOURCE_ROOT}/${x}")
    foreach(v srcs shared_srcs export_files)
      list(FILTER ${v} EXCLUDE REGEX "^${x}(/|$)")
    endforeach()
  endforeach()
  if(NOT srcs)
    message(STATUS "qolm: ${name} has no sources yet; not built")
    return()
  endif()
  list(SORT export_files)

  foreach(ed ${QOLM_EDITIONS})
    add_library(${name}_${ed}_obj OBJECT ${srcs})
    qolm_edition_settings(${name}_${ed}_obj ${ed})
    target_link_libraries(${name}_${ed}_obj PUBLIC qolm_platform)
    foreach(dep ${D_LINK})
      target_link_libraries(${name}_${ed}_obj PUBLIC ${dep}_${ed}_obj)
    endforeach()

    add_library(${name}_${ed}_core STATIC $<TARGET_OBJECTS:${name}_${ed}_obj>)
    qolm_edition_settings(${name}_${ed}_core ${ed})
    target_link_libraries(${name}_${ed}_core PUBLIC qolm_platform)
    foreach(dep ${D_LINK})
      target_link_libraries(${name}_${ed}_core PUBLIC ${dep}_${ed}_core)
    endforeach()

    # The export list of this edition, and the linker script made from it.
    set(list_file ${CMAKE_BINARY_DIR}/exports/${name}_${ed}.txt)
    set(script_file ${CMAKE_BINARY_DIR}/exports/${name}_${ed}.map)
    set(names "")
    foreach(f ${export_files})
      file(STRINGS ${f} lines)
      foreach(line ${lines})
        string(REGEX REPLACE "#.*$" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "")
          continue()
        endif()
        separate_arguments(fields UNIX_COMMAND "${line}")
        list(GET fields 0 sym)
        list(SUBLIST fields 1 -1 eds)
        if("both" IN_LIST eds OR ed IN_LIST eds)
          list(APPEND names ${sym})
        endif()
      endforeach()
    endforeach()
    list(SORT names)
    list(REMOVE_DUPLICATES names)
    string(REPLACE ";" "\n" names_text "${names}")
    file(WRITE ${list_file} "${names_text}\n")
    # A library whose lists name nothing yet exports nothing ("global:"
    # must not stand empty in a version script).
    set(script "{\n")
    if(names)
      string(APPEND script "  global:\n")
    endif()
    foreach(sym ${names})
      string(APPEND script "    ${sym};\n")
    endforeach()
    string(APPEND script "  local: *;\n};\n")
    file(WRITE ${script_file} "${script}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${export_files})

    add_library(${name}_${ed} SHARED $<TARGET_OBJECTS:${name}_${ed}_obj> ${shared_srcs})
    qolm_edition_settings(${name}_${ed} ${ed})
    set(outname ${name})
    if(ed STREQUAL "ce5" AND D_CE5_OUTPUT_NAME)
      set(outname ${D_CE5_OUTPUT_NAME})
    endif()
    set_target_properties(${name}_${ed} PROPERTIES
      OUTPUT_NAME ${outname}
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${ed}
      LINK_DEPENDS ${script_file})
    target_link_options(${name}_${ed} PRIVATE -Wl,--version-script=${script_file})
    if(NOT QOLM_SANITIZE AND NOT QOLM_FUZZ AND NOT QOLM_TSAN)
      # Sanitizer runtimes come from the executable, so only plain builds can
      # insist that a library resolves every symbol itself.
      target_link_options(${name}_${ed} PRIVATE -Wl,--no-undefined)
    endif()
    target_link_libraries(${name}_${ed} PRIVATE qolm_platform)
    foreach(dep ${D_LINK})
      target_link_libraries(${name}_${ed} PRIVATE ${dep}_${ed})
    endforeach()

    add_test(NAME exports.${name}.${ed}
      COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${name}_${ed}> -DEXPECTED=${list_file}
              -P ${QOLM_SOURCE_ROOT}/cmake/CheckExports.cmake)
  endforeach()
endfunction()

# Unit tests of a deliverable, built once for each edition.
#
#   qolm_test(<name> DIRS <dir>... LINK <deliverable>... [LIBS <target>...] [EDITIONS <ed>...])
#
# Makes test_<name>_<ed> from every *.cpp in DIRS, linked against the static
# cores of the deliverables, and registers each test case with CTest as
# <ed>.<Suite>.<Case>. Tests that run several threads live in files ending
# in _threads_test.cpp: they make test_<name>_threads_<ed>, whose cases carry
# the CTest label "threads" and which the target qolm_thread_tests builds
# (the thread-sanitizer stage of scripts/test.sh builds and runs only those).
function(qolm_test name)
  cmake_parse_arguments(T "" "" "DIRS;LINK;LIBS;EDITIONS" ${ARGN})
  if(NOT T_EDITIONS)
    set(T_EDITIONS ${QOLM_EDITIONS})
  endif()
  set(srcs "")
  foreach(d ${T_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${QOLM_SOURCE_ROOT}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  set(thread_srcs ${srcs})
  list(FILTER thread_srcs INCLUDE REGEX "_threads_test\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "_threads_test\\.cpp$")
  foreach(ed ${T_EDITIONS})
    set(deps_present TRUE)
    foreach(dep ${T_LINK})
      if(NOT TARGET ${dep}_${ed}_core)
        set(deps_present FALSE)
      endif()
    endforeach()
    if(NOT deps_present)
      continue()
    endif()
    if(srcs)
      qolm_test_executable(test_${name}_${ed} ${ed} "${srcs}" "${T_LINK}" "${T_LIBS}" "")
    endif()
    if(thread_srcs)
      qolm_test_executable(test_${name}_threads_${ed} ${ed} "${thread_srcs}" "${T_LINK}" "${T_LIBS}" threads)
      if(NOT TARGET qolm_thread_tests)
        add_custom_target(qolm_thread_tests)
      endif()
      add_dependencies(qolm_thread_tests test_${name}_threads_${ed})
    endif()
  endforeach()
endfunction()

function(qolm_test_executable target ed srcs link libs label)
  add_executable(${target} ${srcs})
  qolm_edition_settings(${target} ${ed})
  foreach(dep ${link})
    target_link_libraries(${target} PRIVATE ${dep}_${ed}_core)
  endforeach()
  target_link_libraries(${target} PRIVATE ${libs} qolm_test_support qolm_platform GTest::gmock GTest::gtest_main)
  set(properties ENVIRONMENT "QOLM_TEST_EDITION=${ed}")
  if(label)
    list(APPEND properties LABELS ${label})
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${ed}." DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# Adds every child folder of the current source folder that has a
# CMakeLists.txt, except those named in EXCEPT.
function(qolm_add_child_dirs)
  cmake_parse_arguments(C "" "" "EXCEPT" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(d ${children})
    get_filename_component(leaf ${d} NAME)
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt AND NOT leaf IN_LIST C_EXCEPT)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# A libFuzzer target (QOLM_FUZZ builds only, clang++), against the CE 6 cores.
#
#   qolm_fuzzer(<name> SOURCES <file>... LINK <deliverable>... [LIBS <target>...]
#               [SEEDS <command> <args>...])
#
# Makes fuzz_<name> in <build>/tests/fuzz/. scripts/fuzz.sh seeds it from
# tests/fuzz/corpus/<name>/ and from <build>/tests/fuzz/corpus/<name>/: the
# SEEDS command (a target of the project's own writers, or any command) runs
# after each build with that folder appended to its arguments.
function(qolm_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LINK;LIBS;SEEDS" ${ARGN})
  if(NOT QOLM_FUZZ)
    return()
  endif()
  add_executable(fuzz_${name} ${F_SOURCES})
  qolm_edition_settings(fuzz_${name} ce6)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  foreach(dep ${F_LINK})
    target_link_libraries(fuzz_${name} PRIVATE ${dep}_ce6_core)
  endforeach()
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} qolm_platform)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fuzz)
  if(F_SEEDS)
    list(GET F_SEEDS 0 seeder)
    add_custom_command(TARGET fuzz_${name} POST_BUILD
      COMMAND ${F_SEEDS} ${CMAKE_BINARY_DIR}/tests/fuzz/corpus/${name}
      COMMENT "Writing the ${name} seed corpus")
    if(TARGET ${seeder})
      add_dependencies(fuzz_${name} ${seeder})
    endif()
  endif()
endfunction()
