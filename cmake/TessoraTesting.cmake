find_package(GTest REQUIRED)
include(GoogleTest)

# tessora_add_unit_test(<name> SOURCES ... LIBS ...): one GoogleTest binary, registered with CTest
# under the label "unit" (the sanitizer build in CI runs exactly that label).
function(tessora_add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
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
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600 DISCOVERY_TIMEOUT 300)
endfunction()
