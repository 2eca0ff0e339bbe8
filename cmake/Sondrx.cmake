# Helpers shared by every folder's CMakeLists.txt.
#
#   sondrx_library(NAME SOURCES a.cpp ... DEPS lib ...)
#       a static library; its folder's parent (src/) is on the include path,
#       so code includes "qil/qil.h", "gdl/gdl.h", ...
#   sondrx_test(NAME SOURCES ... DEPS ... [LABELS unit|gui|e2e|slow] [PREFIX text] [GC_STRESS])
#       a GoogleTest executable registered with CTest (default label: unit), linked with
#       tests/support's testsupport; PREFIX starts every test name; GC_STRESS runs it again in
#       the QIL collector stress tree (SONDRX_QIL_GC_STRESS, which builds only such tests)
#   sondrx_fuzzer(NAME DEPS ...)
#       the libFuzzer target fuzz_NAME of fuzz/NAME/fuzz_NAME.cpp (only with SONDRX_FUZZ); CTest
#       runs it over fuzz/NAME/seeds as fuzz.NAME. fuzz/CMakeLists.txt holds the table of them.

function(sondrx_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # Casts name their kind (static_cast, reinterpret_cast, ...) so that a search finds them.
  target_compile_options(${name} PRIVATE -Wold-style-cast)
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

function(sondrx_test name)
  cmake_parse_arguments(A "GC_STRESS" "PREFIX" "SOURCES;DEPS;LABELS" ${ARGN})
  # The collector stress tree builds only the tests marked for it (target sondrx_gc_stress_tests).
  if(SONDRX_QIL_GC_STRESS AND NOT A_GC_STRESS)
    return()
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    SONDRX_CORPUS_DIR="${SONDRX_CORPUS_DIR}"
    SONDRX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SONDRX_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  if(A_GC_STRESS)
    if(NOT TARGET sondrx_gc_stress_tests)
      add_custom_target(sondrx_gc_stress_tests)
    endif()
    add_dependencies(sondrx_gc_stress_tests ${name})
  endif()
  set(env "QT_QPA_PLATFORM=offscreen")
  # Cases are named by their suite's name generator (support/param_names.h), never by a
  # print of the parameter.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    TEST_PREFIX "${A_PREFIX}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "${env}"
    DISCOVERY_TIMEOUT 60)
endfunction()

function(sondrx_fuzzer name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/fuzz/${name})
  set(target fuzz_${name})
  add_executable(${target} ${dir}/fuzz_${name}.cpp)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/fuzz)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  # The seed run: every seed once, then a short bounded mutation run (20000 inputs or 200
  # seconds, whichever ends first: a slow target in a sanitized Debug build stays inside the
  # test's timeout). The seeds are copied first: libFuzzer writes what it finds into its
  # corpus folder.
  add_test(NAME fuzz.${name}
    COMMAND sh -c "rm -rf corpus-${name} && cp -r '${dir}/seeds' corpus-${name} && exec ./${target} -runs=20000 -max_total_time=200 -max_len=65536 -rss_limit_mb=2048 -timeout=10 corpus-${name}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()
