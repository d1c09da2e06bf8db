# Installs the build into a fresh temporary prefix and runs the installed
# program from there, as a user would after cmake --install:
#   cmake -DQX_BUILD=DIR [-DQX_RUNNER=qx-wine] [-DQX_EXE=.exe] -P QxInstallCheck.cmake
# Fails when the install fails, when the plug-in's component alone installs
# more or less than the plug-in and its documents, or when the full install
# fails the checks of QxPrefixCheck.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/QxPrefixCheck.cmake)
qx_scratch_folder(qx_install_check)

execute_process(COMMAND ${CMAKE_COMMAND} --install "${QX_BUILD}" --prefix "${scratch}/plugin" --component plugin
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  fail("cmake --install --component plugin failed (${code}):\n${out}${err}")
endif()
file(GLOB_RECURSE installed RELATIVE "${scratch}/plugin" "${scratch}/plugin/*")
list(SORT installed)
if(QX_EXE)
  set(plugin bin/qx_shadeloom.dll)
else()
  set(plugin bin/qx_shadeloom.so)
endif()
set(wanted "${plugin};share/doc/qx-shadeloom/CHANGELOG.md;share/doc/qx-shadeloom/LICENSE;share/doc/qx-shadeloom/README.md")
if(NOT installed STREQUAL wanted)
  fail("the plug-in's component installed\n  ${installed}\nnot\n  ${wanted}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${QX_BUILD}" --prefix "${scratch}/all"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  fail("cmake --install failed (${code}):\n${out}${err}")
endif()
qx_check_prefix("${scratch}/all" "${QX_RUNNER}" "${QX_EXE}")
file(REMOVE_RECURSE "${scratch}")
