# Shared by the install and package checks: a scratch folder of its own, and
# the checks of an installed tree (PREFIX/bin, PREFIX/share as QxInstall.cmake
# lays them out) that run the program from there as a user would.

# A fresh, empty folder named NAME_RANDOM in the temporary folder; sets
# `scratch` to it in the caller.
macro(qx_scratch_folder name)
  if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(temp "$ENV{TMPDIR}")
  else()
    set(temp /tmp)
  endif()
  string(RANDOM LENGTH 10 tag)
  set(scratch "${temp}/${name}_${tag}")
  file(REMOVE_RECURSE "${scratch}")
  file(MAKE_DIRECTORY "${scratch}")
endmacro()

function(fail message)
  message(FATAL_ERROR "${message}\n(the files are kept in ${scratch})")
endfunction()

# Fails unless PREFIX holds the program, what it loads, the licence and the
# examples (JSON and LWO), `shadeloom info` run there lists the plug-in's
# servers from the plug-in beside it, and a command runs on an LWO example
# (the host core library comes from beside the program). RUNNER (qx-wine)
# runs the program, EXE is its suffix.
function(qx_check_prefix prefix runner exe)
  set(program "${prefix}/bin/shadeloom${exe}")
  set(examples "${prefix}/share/qx-shadeloom/examples")
  foreach(file "${program}" "${prefix}/bin/gcore9.dll" "${prefix}/bin/gcore.dll" "${prefix}/bin/DejaVuSans.ttf"
          "${prefix}/share/doc/qx-shadeloom/LICENSE" "${prefix}/share/doc/qx-shadeloom/README.md"
          "${prefix}/share/doc/qx-shadeloom/CHANGELOG.md" "${examples}/bevelled_box.json"
          "${examples}/bevelled_box.lwo" "${examples}/two_layers.lwo" "${prefix}/share/qx-shadeloom/batch_totals.awk")
    if(NOT EXISTS "${file}")
      fail("not installed: ${file}")
    endif()
  endforeach()
  if(EXISTS "${prefix}/bin/noexport")
    fail("the test-only core libraries were installed")
  endif()

  execute_process(COMMAND ${runner} "${program}" info
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    fail("shadeloom info from ${prefix} failed (${code}):\n${out}${err}")
  endif()
  foreach(server QX_EditSmGroups QX_UpdateVNorms QX_ClearSurfVNorms QX_ClearVNorms QX_SelBySmGroup)
    if(NOT out MATCHES "${server}")
      fail("shadeloom info from ${prefix} does not list ${server}:\n${out}")
    endif()
  endforeach()
  get_filename_component(name "${scratch}" NAME)
  if(NOT out MATCHES "${name}")
    fail("shadeloom info from ${prefix} loaded a plug-in from elsewhere:\n${out}")
  endif()

  execute_process(COMMAND ${runner} "${program}" run QX_UpdateVNorms "${examples}/bevelled_box.lwo"
      -o "${scratch}/box.lwo"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT EXISTS "${scratch}/box.lwo")
    fail("a command from ${prefix} failed (${code}):\n${out}${err}")
  endif()
endfunction()
