# The layers of src/ as libraries. A library's sources see the headers of their own folder and of
# the libraries it links, and nothing else: each library publishes its headers through a tree of
# its own under the build directory (a link to its folder, or to the headers named), so an
# include of a higher layer's header is not found and the build fails. Every header published is
# also compiled on its own against its library alone, so that a header no file of its own layer
# includes is held to the same rule.

# quillmark_layer_headers(TARGET DIR folder [FILES header...]): TARGET's dependants include its
# headers as "folder/header.h": every header of src/folder, or only the FILES named. DIR . with
# FILES publishes headers of src/ itself.
function(quillmark_layer_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "DIR" "FILES")
  set(tree ${PROJECT_BINARY_DIR}/layers/${target})
  set(source ${PROJECT_SOURCE_DIR}/src/${LAYER_DIR})
  if(LAYER_FILES)
    file(MAKE_DIRECTORY ${tree}/${LAYER_DIR})
    foreach(header ${LAYER_FILES})
      file(CREATE_LINK ${source}/${header} ${tree}/${LAYER_DIR}/${header} SYMBOLIC)
    endforeach()
    set(headers ${LAYER_FILES})
  else()
    file(MAKE_DIRECTORY ${tree})
    file(REMOVE ${tree}/${LAYER_DIR})
    file(CREATE_LINK ${source} ${tree}/${LAYER_DIR} SYMBOLIC)
    # The check follows the folder: a header added there is checked from the next build on.
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.h)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${tree})
  else()
    target_include_directories(${target} PUBLIC ${tree})
  endif()
  quillmark_check_headers(${target} ${LAYER_DIR} ${headers})
endfunction()

# Each header compiled alone in a file of its own, with the include paths of target only.
function(quillmark_check_headers target dir)
  set(checks)
  foreach(header ${ARGN})
    if(dir STREQUAL ".")
      set(path ${header})
    else()
      set(path ${dir}/${header})
    endif()
    string(REPLACE "/" "_" name ${path})
    set(check ${PROJECT_BINARY_DIR}/layer_checks/${target}/${name}.cpp)
    file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${path}\"\n")
    list(APPEND checks ${check})
  endforeach()
  if(checks)
    add_library(${target}_header_check OBJECT ${checks})
    target_link_libraries(${target}_header_check PRIVATE ${target})
  endif()
endfunction()
