# The layers of src/ as libraries. A library's sources see the headers of their own folder and of
# the libraries it links, and nothing else: each library publishes its headers through a tree of
# its own under the build directory (a link to its folder, or to the headers named), so an
# include of a higher layer's header is not found and the build fails.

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
  else()
    file(MAKE_DIRECTORY ${tree})
    file(REMOVE ${tree}/${LAYER_DIR})
    file(CREATE_LINK ${source} ${tree}/${LAYER_DIR} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${tree})
  else()
    target_include_directories(${target} PUBLIC ${tree})
  endif()
endfunction()
