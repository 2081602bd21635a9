# What `cmake --install` puts beside the two programs: their manual pages, a desktop entry
# that opens a book folder with its icon and AppStream metainfo, and the demo book.
include(CteckaIcon)

# The manuals, in English and in Czech (man/cs), carry the project's version, and the reader's
# names the demo book and the window module where they are installed: its paths are filled in at
# install time, for the prefix given there.
install(CODE "
    set(CTECKA_VERSION [[${PROJECT_VERSION}]])
    set(CTECKA_DEMO_DIR [[${CMAKE_INSTALL_DATADIR}/ctecka/demo]])
    set(CTECKA_MODULE_DIR [[${CMAKE_INSTALL_LIBDIR}/ctecka]])
    foreach(place CTECKA_DEMO_DIR CTECKA_MODULE_DIR)
        cmake_path(ABSOLUTE_PATH \${place} BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE)
    endforeach()
    foreach(page ctecka ctecka-kit cs/ctecka cs/ctecka-kit)
        configure_file(\"${PROJECT_SOURCE_DIR}/man/\${page}.1.in\"
            \"${PROJECT_BINARY_DIR}/man/\${page}.1\" @ONLY)
    endforeach()")
install(FILES ${PROJECT_BINARY_DIR}/man/ctecka.1 ${PROJECT_BINARY_DIR}/man/ctecka-kit.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/man/cs/ctecka.1 ${PROJECT_BINARY_DIR}/man/cs/ctecka-kit.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/cs/man1)
install(FILES data/ctecka.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CTECKA_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
# AppStream finds the metainfo under the component's id, which it wants in reversed-domain form.
install(FILES data/org.ctecka.reader.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY demo/book/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ctecka/demo
    PATTERN .ctecka-build EXCLUDE)
