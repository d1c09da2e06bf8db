# cmake --install BUILD --prefix DIR: the programs and what they load beside
# them in DIR/bin, the way the build folder's bin/ holds them, because the
# stand-in looks for the plug-in, the core libraries and the panel font next
# to its own executable:
#   bin/shadeloom[.exe]        the command line
#   bin/qx_shadeloom.so|.dll   the plug-in (the .dll is the file the host loads)
#   bin/gcore9.dll, gcore.dll  the stand-in's core libraries (9.x and 10+ hosts)
#   bin/DejaVuSans.ttf         the panel and label font, with its licence
#   share/doc/qx-shadeloom/    README, CHANGELOG, LICENSE
#   share/qx-shadeloom/examples/
#   share/qx-shadeloom/batch_totals.awk
# Two components: "plugin" (the plug-in and the documents) and "shadeloom"
# (the command line, what the stand-in loads, the examples).
# `cmake --install BUILD --component plugin` installs the plug-in alone; a
# plain install after building only the plug-in (ninja qx_shadeloom) installs
# what was built, so the stand-in's files are optional. The copies of the
# core libraries without "SurfSetNormMap" serve the tests only and stay in the
# build folder.
install(TARGETS qx_shadeloom
  RUNTIME DESTINATION bin COMPONENT plugin
  LIBRARY DESTINATION bin COMPONENT plugin
  # Windows import libraries: nothing links against these.
  ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION share/doc/qx-shadeloom COMPONENT plugin)

if(QX_SHARED_MODELER)
  set_target_properties(shadeloom PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS qx_modeler LIBRARY DESTINATION bin COMPONENT shadeloom OPTIONAL)
endif()
install(TARGETS shadeloom qx_gcore9 qx_gcore
  RUNTIME DESTINATION bin COMPONENT shadeloom OPTIONAL
  LIBRARY DESTINATION bin COMPONENT shadeloom OPTIONAL
  ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
# The font the build copied beside the programs (when the machine has it).
install(FILES ${QX_BIN_DIR}/DejaVuSans.ttf DESTINATION bin COMPONENT shadeloom OPTIONAL)
if(EXISTS /usr/share/doc/fonts-dejavu-core/copyright)
  install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION bin RENAME DejaVuSans-LICENSE.txt
    COMPONENT shadeloom)
endif()
# The sum of a farm's totals lines (see the README's batch over many machines).
install(FILES ${PROJECT_SOURCE_DIR}/scripts/batch_totals.awk DESTINATION share/qx-shadeloom COMPONENT shadeloom)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION share/qx-shadeloom/examples COMPONENT shadeloom
  FILES_MATCHING PATTERN "*.json" PATTERN "*.obj" PATTERN "*.lwo" PATTERN "README.md")
