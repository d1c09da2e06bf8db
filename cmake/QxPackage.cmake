# Release packages with CPack, from a build that has been made (see
# scripts/package.sh): a ZIP from a Win64 build, a .tar.gz from a Linux one,
# each holding what `cmake --install` puts into a prefix (both components)
# under one folder, qx-shadeloom-VERSION-win64/ or -linux-ARCH/, with
# SHA256SUMS inside it listing every other file of the package. CPack writes
# PACKAGE.sha256 beside each package.
set(CPACK_PACKAGE_NAME qx-shadeloom)
set(CPACK_PACKAGE_VENDOR "QX Shadeloom")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Per-corner vertex normals from smoothing groups for the Modeler, with a stand-in Modeler and the shadeloom command line")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_SOURCE_GENERATOR "")
# Every component goes into the one package.
set(CPACK_COMPONENTS_ALL plugin shadeloom)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
# CPack builds the "preinstall" target before it installs; without this it
# would build the whole project, and a build folder whose objects were
# removed (QX_DROP_OBJECTS) would be compiled again in full. A package
# takes what the build made (so does `ninja install` then).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QxPackageSums.cmake)
include(CPack)
