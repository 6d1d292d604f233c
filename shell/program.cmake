# The program: the navigation filter and the menu phase (display-less, unit-tested), and with
# TESSORA_BUILD_SHELL the executable "tessora" plus its test-only variants.
add_library(tessora_program_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/navigation_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_menu.cpp)
target_link_libraries(tessora_program_core PUBLIC tessora_shell_model tessora_url)
tessora_target_defaults(tessora_program_core)

if(NOT TESSORA_BUILD_SHELL)
  return()
endif()

set(TESSORA_PROGRAM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/run_desktop_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_context.cpp
  CACHE INTERNAL "Sources of the program and its variants, without the entry")

# tessora_add_program(<target> [MAIN <file>] [SOURCES ...] [DEFINITIONS ...]): the program built
# from its own sources with an entry of its own (a variant's: other first page, injected faults;
# the program's main.cpp by default), more sources, and compile definitions.
function(tessora_add_program target)
  cmake_parse_arguments(P "" "MAIN" "SOURCES;DEFINITIONS" ${ARGN})
  if(NOT P_MAIN)
    set(P_MAIN "${PROJECT_SOURCE_DIR}/shell/main.cpp")
  endif()
  add_executable(${target} ${P_MAIN} ${P_SOURCES} ${TESSORA_PROGRAM_SOURCES})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE tessora_program_core tessora_webkit tessora_plugins
    tessora_pageapi tessora_page_assets tessora_app_context)
  target_link_libraries(${target} PRIVATE tessora_page_scripts tessora_commands)
  if(P_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${P_DEFINITIONS})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${TESSORA_PROGRAM_DIR}")
  tessora_target_defaults(${target})
endfunction()

tessora_add_program(tessora)
