# Makes the build's release package with CPack, unpacks it into an empty
# folder and runs the program from there:
#   cmake -DQX_BUILD=DIR [-DQX_RUNNER=qx-wine] [-DQX_EXE=.exe] [-DQX_DLL_TEST=PROGRAM] -P QxPackageCheck.cmake
# Fails when CPack fails, the package's .sha256 or its SHA256SUMS do not
# match what it holds, the unpacked tree fails the checks of
# QxPrefixCheck.cmake, or PROGRAM (the Win64 DLL test, run by RUNNER) finds
# that a Win64 file of the package needs a DLL Windows does not ship.
include(${CMAKE_CURRENT_LIST_DIR}/QxPrefixCheck.cmake)
qx_scratch_folder(qx_package_check)

execute_process(COMMAND cpack --config "${QX_BUILD}/CPackConfig.cmake" -B "${scratch}/packages"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  fail("cpack failed (${code}):\n${out}${err}")
endif()
file(GLOB packages "${scratch}/packages/qx-shadeloom-*.zip" "${scratch}/packages/qx-shadeloom-*.tar.gz")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  fail("cpack made ${count} packages, not one:\n${out}")
endif()
get_filename_component(package_name "${packages}" NAME)
string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top "${package_name}")

file(SHA256 "${packages}" hash)
file(READ "${packages}.sha256" listed)
if(NOT listed STREQUAL "${hash}  ${package_name}\n")
  fail("${package_name}.sha256 reads\n  ${listed}not\n  ${hash}  ${package_name}")
endif()

file(MAKE_DIRECTORY "${scratch}/unpacked")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${packages}" WORKING_DIRECTORY "${scratch}/unpacked"
  RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  fail("cannot unpack ${package_name} (${code}):\n${err}")
endif()
file(GLOB tops RELATIVE "${scratch}/unpacked" "${scratch}/unpacked/*")
if(NOT tops STREQUAL top)
  fail("${package_name} holds ${tops}, not the one folder ${top}")
endif()
set(root "${scratch}/unpacked/${top}")

# SHA256SUMS names every other file of the package, each with its hash.
file(GLOB_RECURSE files RELATIVE "${root}" "${root}/*")
list(REMOVE_ITEM files SHA256SUMS)
list(SORT files)
file(STRINGS "${root}/SHA256SUMS" lines)
set(listed_files "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    fail("SHA256SUMS has the line \"${line}\"")
  endif()
  set(file "${CMAKE_MATCH_2}")
  set(listed_hash "${CMAKE_MATCH_1}")
  file(SHA256 "${root}/${file}" hash)
  if(NOT hash STREQUAL listed_hash)
    fail("SHA256SUMS gives ${file} as ${listed_hash}; it is ${hash}")
  endif()
  list(APPEND listed_files "${file}")
endforeach()
if(NOT listed_files STREQUAL files)
  fail("SHA256SUMS lists\n  ${listed_files}\nthe package holds\n  ${files}")
endif()

qx_check_prefix("${root}" "${QX_RUNNER}" "${QX_EXE}")

if(QX_DLL_TEST)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "QX_BIN_DIR=${root}/bin" ${QX_RUNNER} "${QX_DLL_TEST}"
      "--gtest_filter=*Win64Files*-*noexport*"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out MATCHES "PASSED  \\] [1-9]")
    fail("the package's Win64 files fail the DLL test (${code}):\n${out}${err}")
  endif()
endif()
file(REMOVE_RECURSE "${scratch}")
