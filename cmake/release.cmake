# What a firmware image gets from `cmake --install`, and the packages made of
# it. Two install components:
#   runtime  the programs, the menu key library, the manual pages, the licence
#            and the third-party notices: everything a device needs;
#   docs     the guides and the examples (the sample boot script, the example
#            autorun directory), which an image may leave out.
install(FILES LICENSE THIRD-PARTY.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT runtime)
install(FILES man/vxboot.8 man/vxrecords.8 man/vx-menukey.8
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT runtime)
install(FILES man/vxboot-autorun.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT runtime)

install(FILES README.md docs/integrating.md docs/systems.md docs/reliability.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
install(PROGRAMS examples/boot.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT docs)
install(DIRECTORY examples/autorun
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT docs
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# -- Packages (tools/package.sh): a tar archive of the install tree, to unpack
#    over an image's root file system, and a Debian package; both named with
#    the version and the target's architecture.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(vx_deb_arch arm64)
  set(vx_arch aarch64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(vx_deb_arch amd64)
  set(vx_arch x86_64)
else()
  set(vx_deb_arch ${CMAKE_SYSTEM_PROCESSOR})
  set(vx_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_NAME vxboot)
set(CPACK_PACKAGE_VENDOR "the vxboot authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "boot menus for aarch64 music hardware")
set(CPACK_PACKAGE_DESCRIPTION
    "vxboot and vxrecords show the systems installed on the device's card on its 320 x 240 panel and let the user choose one with the control surface; libvx-menukey, preloaded into a music application, takes the device back to the menu when SHIFT and STOP are held.")
set(CPACK_PACKAGE_FILE_NAME vxboot-${PROJECT_VERSION}-${vx_arch})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The archive unpacks straight over a root file system: no top directory.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${vx_deb_arch})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the vxboot authors <vxboot@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# The menu key library needs the C library; static programs need nothing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.17)")
if(NOT VX_STATIC)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libstdc++6, libgcc-s1")
endif()
include(CPack)
