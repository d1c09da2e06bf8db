# The layers of the build: object libraries that see only what their include
# root links, so an include that runs the wrong way does not build.

# The include root of a layer (of the plug-in or the stand-in): links to each
# folder or single header it may see, at its path in the project
# ("modeler/object", "host/lw_types.h", "smoothgroups/tags" alone), below
# real folders for the rest of the path. A link an
# earlier configure made and the list no longer names goes. A path may not lie
# inside another one the list names (the link would land in the sources).
function(qx_layer_root root)
  foreach(name ${ARGN})
    foreach(other ${ARGN})
      string(FIND "${name}" "${other}/" inside)
      if(inside EQUAL 0)
        message(FATAL_ERROR "${root}: ${name} lies inside ${other}, which is linked whole")
      endif()
    endforeach()
  endforeach()
  file(MAKE_DIRECTORY ${root})
  # Without FOLLOW_SYMLINKS the walk lists a link but does not enter it.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  foreach(entry ${entries})
    if(IS_SYMLINK ${root}/${entry} AND NOT entry IN_LIST ARGN)
      file(REMOVE ${root}/${entry})
    endif()
  endforeach()
  foreach(name ${ARGN})
    get_filename_component(parent ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${name})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# One layer of the plug-in: an object library of the folder's sources whose
# only include root is a folder of links to the folders it may see (its own
# first, then the layers below it). Includes name the folder, as in
# "host/host_services.h", so a header of a layer not linked there is simply
# not found.
function(qx_plugin_layer target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  qx_layer_root(${root} ${folder} ${ARGN})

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

# One wing of the stand-in Modeler: an object library of the sources named
# (in modeler/FOLDER) that sees its own folder and those after SEES.
function(qx_modeler_wing target folder)
  cmake_parse_arguments(PARSE_ARGV 2 wing "" "" "SOURCES;SEES")
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  qx_layer_root(${root} modeler/${folder} ${wing_SEES})
  list(TRANSFORM wing_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/modeler/${folder}/)
  add_library(${target} OBJECT ${wing_SOURCES})
  target_include_directories(${target} PRIVATE ${root})
  target_include_directories(${target} SYSTEM PRIVATE ${QX_THIRD_PARTY_INCLUDE} ${QX_SYSTEM_INCLUDE})
  # A shared stand-in (the sanitizer build's) needs position-independent objects.
  if(QX_SHARED_MODELER)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()
