# Helpers shared by every folder's CMakeLists.txt.
#
#   sondrx_library(NAME SOURCES a.cpp ... DEPS lib ...)
#       a static library; its folder's parent (src/) is on the include path,
#       so code includes "qil/qil.h", "gdl/gdl.h", ...
#   sondrx_test(NAME SOURCES ... DEPS ... [LABELS unit|gui|e2e|slow])
#       a GoogleTest executable registered with CTest (default label: unit)
#   sondrx_fuzzer(NAME SOURCES ... DEPS ... SEEDS dir)
#       a libFuzzer target (only with SONDRX_FUZZ); CTest runs it over its seeds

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
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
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
  set(env "QT_QPA_PLATFORM=offscreen")
  # Cases are named by their suite's name generator (support/param_names.h), never by a
  # print of the parameter.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "${env}"
    DISCOVERY_TIMEOUT 60)
endfunction()

function(sondrx_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;SEEDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  # The seed run: every seed once, then a short bounded mutation run.
  # The seeds are copied first: libFuzzer writes what it finds into its corpus folder.
  add_test(NAME fuzz.${name}
    COMMAND sh -c "rm -rf corpus-${name} && cp -r '${A_SEEDS}' corpus-${name} && exec ./${name} -runs=20000 -max_len=65536 -rss_limit_mb=2048 -timeout=10 corpus-${name}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()
