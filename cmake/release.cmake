# What a firmware image gets from `cmake --install`, and the packages made of
# it. Two install components:
#   runtime  the programs, the menu key library, the manual pages, the licence
#            and the third-party notices: everything a device needs;
#   docs     the guides and the examples (the sample boot script, the example
#            autorun directory), which an image may leave out.
install(FILES LICENSE THIRD-PARTY.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT runtime)
# Manual pages compressed, as man(1) and Debian's policy expect them; gzip -n
# keeps the name and time out of the file, so that it is the same in every
# build.
find_program(GZIP gzip REQUIRED)
set(vx_gzipped)
function(vx_gzip source name)
  set(out ${CMAKE_BINARY_DIR}/release/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${GZIP} -9 -n -c ${source} > ${out}
    DEPENDS ${source} VERBATIM)
  set(vx_gzipped ${vx_gzipped} ${out} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/release)
foreach(page vxboot.8 vxrecords.8 vx-menukey.8 vxboot-autorun.5)
  vx_gzip(${PROJECT_SOURCE_DIR}/man/${page} ${page})
  string(REGEX REPLACE ".*\\." "man" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/release/${page}.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/${section} COMPONENT runtime)
endforeach()

# What Debian asks of every package's documentation directory: the release
# history in its own format (packaging/changelog, compressed) and a copyright
# file, here the licence and the third-party notices in one.
vx_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog changelog)
file(READ LICENSE vx_licence)
file(READ THIRD-PARTY.md vx_notices)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/release/copyright @ONLY CONTENT
"vxboot: boot menus for aarch64 music hardware, by the vxboot authors.
The licence of vxboot, then the notices of the works its programs contain.

@vx_licence@
@vx_notices@")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md)
install(FILES ${CMAKE_BINARY_DIR}/release/copyright ${CMAKE_BINARY_DIR}/release/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
add_custom_target(vx_release_files ALL DEPENDS ${vx_gzipped})

install(FILES README.md docs/integrating.md docs/systems.md docs/reliability.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
install(PROGRAMS examples/boot.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT docs)
# The artwork cache is what vxrecords leaves beside the theme file when it runs
# on the example (the README pictures do): never part of it.
install(DIRECTORY examples/autorun
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT docs
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        PATTERN vxrecords-art.cache EXCLUDE
        PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

