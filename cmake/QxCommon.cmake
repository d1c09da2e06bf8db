# Shared helpers of the build.

# The stand-in's libraries are header-only Debian packages; on a cross build
# they are taken from the build machine's /usr/include (see Win64.cmake).
set(QX_THIRD_PARTY_INCLUDE /usr/include/stb)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/Win64.cmake)
endif()

# The same object gives the same normal map on Linux and Win64 to the last
# bit: no build may fuse a*b+c into one rounding where the other rounds twice.
add_compile_options(-ffp-contract=off)

# Links a program so that it needs no runtime DLL beyond the system's own.
function(qx_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()

# The command line and the plug-in: on Linux the C++ runtime goes into them
# too. A batch starts the command line once per object, and resolving its
# libstdc++ symbols at every start took about a millisecond of the 5 ms a
# small object's process lasts. The plug-in keeps its copy's symbols to
# itself (it only takes operator new and delete from it). Sanitizer and
# coverage builds, and a build whose stand-in is a shared library that
# passes C++ objects to the command line, keep the shared runtime; so do the
# test programs, some of which link C++ libraries of the system.
function(qx_shipped_runtime target)
  qx_static_runtime(${target})
  if(NOT WIN32 AND NOT (QX_SANITIZE OR QX_FUZZ OR QX_SHARED_MODELER))
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "SHARED_LIBRARY")
      target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    endif()
  endif()
endfunction()
