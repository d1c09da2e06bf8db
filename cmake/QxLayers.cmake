# One layer of the plug-in: an object library of the folder's sources whose
# only include root is a folder of links to the folders it may see (its own
# first, then the layers below it). Includes name the folder, as in
# "host/host_services.h", so a header of a layer not linked there is simply
# not found.
function(qx_plugin_layer target folder)
  set(visible ${folder} ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${root})
  # A link left from an earlier configure with another list goes.
  file(GLOB entries LIST_DIRECTORIES true ${root}/*)
  foreach(entry ${entries})
    get_filename_component(name ${entry} NAME)
    if(IS_SYMLINK ${entry} AND NOT name IN_LIST visible)
      file(REMOVE ${entry})
    endif()
  endforeach()
  # A layer inside another folder (smoothgroups/tags) is linked alone, below
  # a real folder of that name, so its parent's other files stay out of view.
  foreach(name ${visible})
    get_filename_component(parent ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${name})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PRIVATE ${root})
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # The plug-in runs inside the host: no exceptions cross into it, no RTTI needed.
  target_compile_options(${target} PRIVATE -fno-exceptions)
endfunction()
