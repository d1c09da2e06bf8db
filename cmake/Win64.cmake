# The Win64 cross build: included by QxCommon.cmake when the target is Windows.
# Programs and libraries need no runtime DLL beyond the system's own, the
# stand-in's header-only libraries come from the build machine without its
# other headers, GoogleTest is built from Debian's sources, and CTest runs
# every test program under Wine.

# The C and C++ runtimes (libgcc, libstdc++, winpthread) go into every binary,
# so the plug-in DLL is installed as one file next to the host.
add_link_options(-static -static-libgcc -static-libstdc++)
# A release DLL is what users install: without symbols it is a third the size.
add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)

# Only the named package folders are made visible: adding the build machine's
# /usr/include itself would mix glibc's headers into the mingw build.
set(QX_WIN64_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party_include)
file(MAKE_DIRECTORY ${QX_WIN64_THIRD_PARTY_INCLUDE})
foreach(package nlohmann CLI stb)
  if(EXISTS /usr/include/${package} AND NOT EXISTS ${QX_WIN64_THIRD_PARTY_INCLUDE}/${package})
    file(CREATE_LINK /usr/include/${package} ${QX_WIN64_THIRD_PARTY_INCLUDE}/${package} SYMBOLIC)
  endif()
endforeach()
set(QX_SYSTEM_INCLUDE ${QX_WIN64_THIRD_PARTY_INCLUDE})

# Test programs run under Wine with a prefix inside this build folder.
# Debian's wine64 package puts its loader in /usr/lib/wine; the `wine`
# launcher on the PATH (package wine) is only a front for it.
find_program(QX_WINE NAMES wine64 wine PATHS /usr/lib/wine)
find_program(QX_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine)
if(QX_WINE)
  set(QX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/Win64WineRun.sh.in ${CMAKE_BINARY_DIR}/qx-wine
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/qx-wine)
else()
  message(WARNING "Wine not found: the Win64 programs build, but CTest cannot run them")
endif()

# GoogleTest from Debian's sources (package googletest), built by the cross
# compiler; the targets get the names find_package(GTest) would give.
macro(qx_win64_googletest)
  set(QX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${QX_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${QX_GOOGLETEST_SOURCE} (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock gmock_main)
    if(TARGET ${library} AND NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
endmacro()
