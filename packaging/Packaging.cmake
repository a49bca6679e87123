# Install layout and the Debian package (`cpack -G DEB` in the build folder; scripts/package.sh
# drives it). The program looks for config.xml and banner.jpg beside its real path, so all three
# live together in a private folder and /usr/bin only holds a link.

set(SERIALDESK_PACKAGE_NAME serialdesk CACHE STRING "Debian package name")
set(SERIALDESK_PACKAGE_CONFIG ${PROJECT_SOURCE_DIR}/examples/config.xml CACHE FILEPATH
    "config.xml installed beside the program")
set(SERIALDESK_PACKAGE_BANNER ${PROJECT_SOURCE_DIR}/examples/banner.jpg CACHE FILEPATH
    "banner.jpg installed beside the program")
set(SERIALDESK_MAINTAINER "serialdesk developers <serialdesk@example.com>" CACHE STRING
    "Maintainer field of the package")

# scripts/package.sh builds just what the package holds; installing must not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(sd_pkg ${CMAKE_CURRENT_LIST_DIR})
set(sd_doc share/doc/${SERIALDESK_PACKAGE_NAME})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Checks a banner with the picture loader the window uses, so package.sh refuses a picture the
# program could not show (the config it checks with serialdesk --check); check-package.sh lists
# a config's pages and parameters with it. Not installed.
add_executable(serialdesk-pkgcheck ${sd_pkg}/configcheck/main.cpp)
target_link_libraries(serialdesk-pkgcheck PRIVATE sd_config Qt6::Gui)

# Man pages (with the project version filled in) and the changelog go in compressed, without a
# time stamp in the gzip header.
set(sd_gz_dir ${CMAKE_BINARY_DIR}/packaging)
foreach(page serialdesk.1 serialdesk-device.1 serialdesk-params.1)
  configure_file(${sd_pkg}/man/${page}.in ${sd_gz_dir}/${page} @ONLY)
endforeach()
set(sd_gz_files)
foreach(src ${sd_gz_dir}/serialdesk.1 ${sd_gz_dir}/serialdesk-device.1 ${sd_gz_dir}/serialdesk-params.1
            ${sd_pkg}/changelog)
  get_filename_component(name ${src} NAME)
  set(out ${sd_gz_dir}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND gzip -9nc ${src} > ${out}
    DEPENDS ${src} VERBATIM)
  list(APPEND sd_gz_files ${out})
endforeach()
# The Chinese man page, for man under a Chinese locale.
configure_file(${sd_pkg}/man/zh_CN/serialdesk.1.in ${sd_gz_dir}/zh_CN/serialdesk.1 @ONLY)
add_custom_command(OUTPUT ${sd_gz_dir}/zh_CN/serialdesk.1.gz
  COMMAND gzip -9nc ${sd_gz_dir}/zh_CN/serialdesk.1 > ${sd_gz_dir}/zh_CN/serialdesk.1.gz
  DEPENDS ${sd_gz_dir}/zh_CN/serialdesk.1 VERBATIM)
list(APPEND sd_gz_files ${sd_gz_dir}/zh_CN/serialdesk.1.gz)
install(FILES ${sd_gz_dir}/zh_CN/serialdesk.1.gz DESTINATION share/man/zh_CN/man1)
add_custom_target(serialdesk_package_docs ALL DEPENDS ${sd_gz_files})

install(TARGETS serialdesk RUNTIME DESTINATION lib/serialdesk)
install(FILES ${SERIALDESK_PACKAGE_CONFIG} DESTINATION lib/serialdesk RENAME config.xml)
install(FILES ${SERIALDESK_PACKAGE_BANNER} DESTINATION lib/serialdesk RENAME banner.jpg)
file(MAKE_DIRECTORY ${sd_gz_dir})
file(CREATE_LINK ../lib/serialdesk/serialdesk ${sd_gz_dir}/serialdesk SYMBOLIC)
install(FILES ${sd_gz_dir}/serialdesk DESTINATION bin)
install(TARGETS serialdesk-device serialdesk-params RUNTIME DESTINATION bin)

install(FILES ${sd_pkg}/org.serialdesk.serialdesk.desktop DESTINATION share/applications)
install(FILES ${sd_pkg}/org.serialdesk.serialdesk.metainfo.xml DESTINATION share/metainfo)
install(FILES ${sd_pkg}/icons/serialdesk.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 48 128)
  install(FILES ${sd_pkg}/icons/serialdesk-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME serialdesk.png)
endforeach()
install(FILES ${sd_gz_dir}/serialdesk.1.gz ${sd_gz_dir}/serialdesk-device.1.gz ${sd_gz_dir}/serialdesk-params.1.gz
        DESTINATION share/man/man1)
install(FILES ${sd_pkg}/copyright ${sd_gz_dir}/changelog.gz DESTINATION ${sd_doc})
# The schema of config.xml, for a device maker's editor.
install(FILES ${PROJECT_SOURCE_DIR}/docs/config.xsd DESTINATION share/serialdesk)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SERIALDESK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PRE_BUILD_SCRIPTS ${sd_pkg}/StripComment.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SERIALDESK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Chinese texts need a CJK font; the terminal's control pictures come from Symbola.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei")
# Qt's translations give Qt's own dialog buttons the window's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-symbola, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
if(NOT SERIALDESK_PACKAGE_NAME STREQUAL "serialdesk")
  # A device maker's build installs the same files, so it stands in for the plain package.
  set(CPACK_DEBIAN_PACKAGE_PROVIDES serialdesk)
  set(CPACK_DEBIAN_PACKAGE_CONFLICTS serialdesk)
  set(CPACK_DEBIAN_PACKAGE_REPLACES serialdesk)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set up and watch a device on a serial line")
# CPack indents the lines and turns the empty one into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "serialdesk is a desktop tool for field technicians, firmware and test
engineers. After connecting to a serial port it offers what the file
config.xml describes for the device: pages of parameters read and written
with ASCII commands, buttons sending fixed commands, values polled over
MODBUS RTU, and a small terminal showing every byte received.

serialdesk-params reads, writes and compares a device's whole parameter set
from a command line, for backups and production lines.

serialdesk-device plays such a device on a pseudo-terminal, for trying the
tool without hardware.")
include(CPack)
