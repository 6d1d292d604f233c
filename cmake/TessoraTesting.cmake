find_package(GTest REQUIRED)
include(GoogleTest)

# tessora_add_unit_test(<name> SOURCES ... LIBS ... [LISTED_AT_RUN]): one GoogleTest binary,
# registered with CTest under the label "unit" (the sanitizer build in CI runs exactly that label).
# LISTED_AT_RUN: the binary's list of tests depends on data files read when it runs (one test per
# entry), so CTest asks it for the list at every run instead of once at build time; otherwise a
# build made without the data would go on running none of its entries once the data is there.
function(tessora_add_unit_test name)
  cmake_parse_arguments(T "LISTED_AT_RUN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TESSORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSORA_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
    TESSORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  tessora_target_defaults(${name})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # The limits catch a test that hangs; they are no speed bound. Sanitizer builds on a machine
  # busy with other builds run the heaviest tests (menus chained 200 000 deep, image bombs) many
  # times slower than a quiet release build.
  if(NOT T_LISTED_AT_RUN)
    gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600 DISCOVERY_TIMEOUT 300)
    return()
  endif()
  # CTest reads the list that the last run wrote unless the binary is newer: drop it first.
  set(forget "${CMAKE_CURRENT_BINARY_DIR}/${name}_forget_test_list.cmake")
  file(WRITE "${forget}"
    "file(GLOB listed \"${CMAKE_CURRENT_BINARY_DIR}/${name}[[]*]_tests.cmake\")\n"
    "if(listed)\n  file(REMOVE \${listed})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${forget}")
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600 DISCOVERY_TIMEOUT 300
    DISCOVERY_MODE PRE_TEST)
endfunction()
