# Installs the build into a fresh temporary prefix and runs the installed
# program from there, as a user would after cmake --install:
#   cmake -DQX_BUILD=DIR [-DQX_RUNNER=qx-wine] [-DQX_EXE=.exe]
#         [-DQX_SOURCE=DIR -DQX_GENERATOR=Ninja -DQX_CXX=... -DQX_C=... [-DQX_TOOLCHAIN=FILE]]
#         -P QxInstallCheck.cmake
# Fails when the install fails, when the plug-in's component alone installs
# more or less than the plug-in and its documents, or when the full install
# fails the checks of QxPrefixCheck.cmake. With QX_SOURCE, also makes the
# README's build of the plug-in alone (a fresh Release build folder, the
# target qx_shadeloom) and fails unless a plain install of it succeeds with
# the plug-in and its documents.
include(${CMAKE_CURRENT_LIST_DIR}/QxPrefixCheck.cmake)
qx_scratch_folder(qx_install_check)

function(check_plugin_files prefix)
  file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
  if(QX_EXE)
    set(plugin bin/qx_shadeloom.dll)
  else()
    set(plugin bin/qx_shadeloom.so)
  endif()
  foreach(file ${plugin} share/doc/qx-shadeloom/CHANGELOG.md share/doc/qx-shadeloom/LICENSE
          share/doc/qx-shadeloom/README.md)
    list(REMOVE_ITEM installed "${file}")
    if(NOT EXISTS "${prefix}/${file}")
      fail("not installed: ${prefix}/${file}")
    endif()
  endforeach()
  set(installed_rest "${installed}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${QX_BUILD}" --prefix "${scratch}/plugin" --component plugin
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  fail("cmake --install --component plugin failed (${code}):\n${out}${err}")
endif()
check_plugin_files("${scratch}/plugin")
if(installed_rest)
  fail("the plug-in's component also installed ${installed_rest}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${QX_BUILD}" --prefix "${scratch}/all"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  fail("cmake --install failed (${code}):\n${out}${err}")
endif()
qx_check_prefix("${scratch}/all" "${QX_RUNNER}" "${QX_EXE}")

if(QX_SOURCE)
  set(configure "${QX_SOURCE}" -B "${scratch}/plugin-build" -G "${QX_GENERATOR}" -DCMAKE_BUILD_TYPE=Release
      -DQX_BUILD_TESTS=OFF -DQX_DEBUG_INFO=none)
  if(QX_TOOLCHAIN)
    list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${QX_TOOLCHAIN}")
  else()
    list(APPEND configure "-DCMAKE_CXX_COMPILER=${QX_CXX}" "-DCMAKE_C_COMPILER=${QX_C}")
  endif()
  foreach(step "${CMAKE_COMMAND};-S;${configure}" "${CMAKE_COMMAND};--build;${scratch}/plugin-build;--target;qx_shadeloom;--parallel;2"
          "${CMAKE_COMMAND};--install;${scratch}/plugin-build;--prefix;${scratch}/plugin-only")
    execute_process(COMMAND ${step} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0)
      fail("the build of the plug-in alone failed at\n  ${step}\n(${code}):\n${out}${err}")
    endif()
  endforeach()
  check_plugin_files("${scratch}/plugin-only")
  if(EXISTS "${scratch}/plugin-only/bin/shadeloom${QX_EXE}")
    fail("the build of the plug-in alone installed a command line it did not build")
  endif()
endif()
file(REMOVE_RECURSE "${scratch}")
