# Installs the build into a fresh temporary prefix and runs the installed
# program from there, as a user would after cmake --install:
#   cmake -DQX_BUILD=DIR [-DQX_RUNNER=qx-wine] [-DQX_EXE=.exe] -P QxInstallCheck.cmake
# Fails when the install fails, `shadeloom info` from the prefix does not list
# the plug-in's servers from the plug-in beside it, a command cannot run
# there (core library), or the font is missing.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temp "$ENV{TMPDIR}")
else()
  set(temp /tmp)
endif()
string(RANDOM LENGTH 10 tag)
set(prefix "${temp}/qx_install_check_${tag}")
file(REMOVE_RECURSE "${prefix}")

function(fail message)
  message(FATAL_ERROR "${message}\n(the install is kept in ${prefix})")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${QX_BUILD}" --prefix "${prefix}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  fail("cmake --install failed (${code}):\n${out}${err}")
endif()

set(program "${prefix}/bin/shadeloom${QX_EXE}")
foreach(file "${program}" "${prefix}/bin/gcore9.dll" "${prefix}/bin/gcore.dll" "${prefix}/bin/DejaVuSans.ttf"
        "${prefix}/share/doc/qx-shadeloom/LICENSE" "${prefix}/share/qx-shadeloom/examples/bevelled_box.json")
  if(NOT EXISTS "${file}")
    fail("not installed: ${file}")
  endif()
endforeach()
if(EXISTS "${prefix}/bin/noexport")
  fail("the test-only core libraries were installed")
endif()

execute_process(COMMAND ${QX_RUNNER} "${program}" info
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  fail("shadeloom info from the prefix failed (${code}):\n${out}${err}")
endif()
foreach(server QX_EditSmGroups QX_UpdateVNorms QX_ClearSurfVNorms QX_ClearVNorms QX_SelBySmGroup)
  if(NOT out MATCHES "${server}")
    fail("shadeloom info from the prefix does not list ${server}:\n${out}")
  endif()
endforeach()
if(NOT out MATCHES "qx_install_check_${tag}")
  fail("shadeloom info from the prefix loaded a plug-in from elsewhere:\n${out}")
endif()

# A command loads the host core library from beside the program.
execute_process(COMMAND ${QX_RUNNER} "${program}" run QX_UpdateVNorms
    "${prefix}/share/qx-shadeloom/examples/bevelled_box.json" -o "${prefix}/box.json"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT EXISTS "${prefix}/box.json")
  fail("a command from the prefix failed (${code}):\n${out}${err}")
endif()
file(REMOVE_RECURSE "${prefix}")
