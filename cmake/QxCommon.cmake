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
