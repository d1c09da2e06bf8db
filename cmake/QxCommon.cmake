# Shared helpers of the build.

# The stand-in's libraries are header-only Debian packages; on a cross build
# they are taken from the build machine's /usr/include.
set(QX_THIRD_PARTY_INCLUDE /usr/include/stb)
if(CMAKE_CROSSCOMPILING)
  set(QX_SYSTEM_INCLUDE /usr/include)
endif()

# Links a program so that it needs no runtime DLL beyond the system's own.
function(qx_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()
