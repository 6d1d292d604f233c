set(TESSORA_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# tessora_configure_web_file(<source> <out-var>): copies a page file into <build>/web/ with the
# deployment values (@TESSORA_...@) filled in. Page tests read these copies, and the program
# embeds them, so both see the same text.
function(tessora_configure_web_file src out_var)
  get_filename_component(src "${src}" ABSOLUTE)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
  set(dest "${PROJECT_BINARY_DIR}/web/${rel}")
  # configure_file writes LF unless told otherwise; a file kept with CR LF stays so.
  file(READ "${src}" head LIMIT 4096 HEX)
  string(REGEX MATCH "^(..)*0d0a" crlf "${head}")
  if(NOT crlf)
    configure_file("${src}" "${dest}" @ONLY)
  else()
    configure_file("${src}" "${dest}" @ONLY NEWLINE_STYLE CRLF)
  endif()
  set(${out_var} "${dest}" PARENT_SCOPE)
endfunction()

# tessora_embed_texts(<target> HEADER <path under generated/> NAMESPACE <ns>
#                     TEXTS <CONSTANT> <file> [<CONSTANT> <file> ...])
# Makes an INTERFACE library <target> whose header holds each file, with the deployment values
# filled in, verbatim as an inline constexpr std::string_view.
function(tessora_embed_texts target)
  cmake_parse_arguments(E "" "HEADER;NAMESPACE" "TEXTS" ${ARGN})
  set(header "${TESSORA_GENERATED_DIR}/${E_HEADER}")
  set(entries "")
  set(deps "")
  list(LENGTH E_TEXTS count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET E_TEXTS ${i} name)
    list(GET E_TEXTS ${j} file)
    tessora_configure_web_file("${file}" configured)
    list(APPEND deps "${configured}")
    if(entries)
      string(APPEND entries "|")
    endif()
    string(APPEND entries "${name}=${configured}")
  endforeach()
  add_custom_command(
    OUTPUT "${header}"
    COMMAND "${CMAKE_COMMAND}" "-DHEADER=${header}" "-DNAMESPACE=${E_NAMESPACE}"
            "-DENTRIES=${entries}" -P "${TESSORA_CMAKE_DIR}/embed_text.cmake"
    DEPENDS ${deps} "${TESSORA_CMAKE_DIR}/embed_text.cmake"
    COMMENT "Embedding ${E_HEADER}"
    VERBATIM)
  add_custom_target(${target}_generate DEPENDS "${header}")
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE "${TESSORA_GENERATED_DIR}")
  add_dependencies(${target} ${target}_generate)
endfunction()
