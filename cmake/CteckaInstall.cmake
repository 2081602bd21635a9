# What `cmake --install` puts beside the two programs: their manual pages, a desktop entry
# that opens a book folder, and the demo book.
install(FILES man/ctecka.1 man/ctecka-kit.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/ctecka.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY demo/book/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ctecka/demo
    PATTERN .ctecka-build EXCLUDE)
