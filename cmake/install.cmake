# Installation as a desktop app and the Debian package.
#
#   cmake --install build/release --prefix /usr/local
#   cd build/release && cpack -G DEB
#
# Layout under the prefix: bin/annebaba, bin/annebaba-service, share/annebaba/assets/,
# share/applications/annebaba.desktop, share/icons/hicolor/{scalable,48x48,128x128}/apps/,
# share/man/man1/. The app finds its assets from its own location (see engine/ui/picture.cpp),
# so the build tree gets the same share/annebaba/assets layout as a link to the source folder.
include(GNUInstallDirs)

set(ANNEBABA_BUILD_SHARE ${CMAKE_BINARY_DIR}/share/annebaba)
file(MAKE_DIRECTORY ${ANNEBABA_BUILD_SHARE})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/assets ${ANNEBABA_BUILD_SHARE}/assets SYMBOLIC
  COPY_ON_ERROR)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)

set(icon_svg ${PROJECT_SOURCE_DIR}/assets/app/annebaba.svg)
set(generated ${CMAKE_BINARY_DIR}/packaging)
set(extras)
foreach(size 48 128)
  set(png ${generated}/icons/${size}x${size}/annebaba.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND extras ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Man pages from each program's --help, so they never drift from it. The sanitizer build's leak
# check is off for these runs: they only print text.
foreach(program annebaba annebaba-service)
  if(TARGET ${program})
    set(page ${generated}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
              --name=$<IF:$<STREQUAL:${program},annebaba>,parents\ companion\ app\ of\ the\ educational\ game,reference\ backend\ of\ the\ annebaba\ app>
              --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${GZIP} -n -9 -f ${page}
      DEPENDS ${program} VERBATIM)
    list(APPEND extras ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
add_custom_target(annebaba_install_extras ALL DEPENDS ${extras})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/annebaba/assets)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/annebaba.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME annebaba)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "annebaba maintainers <maintainers@annebaba.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Parents' companion app of a children's educational game")
set(CPACK_PACKAGE_DESCRIPTION
  "Follow your children's progress in the educational game: skill dashboards, activities, "
  "play-hour limits and notifications. Includes annebaba-service, the reference backend.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# Programs go stripped into the package, as Debian ships them.
set(CPACK_STRIP_FILES ON)
# Dependencies come from the shared libraries the two programs link (dpkg-shlibdeps), plus the
# font the renderer asks fontconfig for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libmpv (the video player) and libcurl (the first transfer) are loaded at run time, so the
# shared-library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libmpv2, libcurl4")
include(CPack)
