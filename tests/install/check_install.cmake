# cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
include(GNUInstallDirs)
set(expected
    ${CMAKE_INSTALL_BINDIR}/ctecka
    ${CMAKE_INSTALL_BINDIR}/ctecka-kit
    ${CMAKE_INSTALL_LIBDIR}/ctecka/ctecka-window.so
    ${CMAKE_INSTALL_MANDIR}/man1/ctecka.1
    ${CMAKE_INSTALL_MANDIR}/man1/ctecka-kit.1
    ${CMAKE_INSTALL_MANDIR}/cs/man1/ctecka.1
    ${CMAKE_INSTALL_MANDIR}/cs/man1/ctecka-kit.1
    ${CMAKE_INSTALL_DATADIR}/applications/ctecka.desktop
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps/ctecka.png
    ${CMAKE_INSTALL_DATADIR}/metainfo/org.ctecka.reader.metainfo.xml
    ${CMAKE_INSTALL_DATADIR}/ctecka/demo/MENU.BRT
    ${CMAKE_INSTALL_DATADIR}/ctecka/demo/FONTY.OBR
    ${CMAKE_INSTALL_DATADIR}/ctecka/demo/FONT.PAL
    ${CMAKE_INSTALL_DATADIR}/ctecka/demo/GRAFIKA.PAL
    ${CMAKE_INSTALL_DATADIR}/ctecka/demo/TEXTY/OBSAH.BRT
    ${CMAKE_INSTALL_DATADIR}/ctecka/demo/OBRAZKY/TITUL.OBR
    ${CMAKE_INSTALL_LOCALEDIR}/cs/LC_MESSAGES/ctecka.mo)
foreach(path IN LISTS expected)
    if(NOT EXISTS ${PREFIX}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
# The reader's manual, in both languages, names the demo book where this install put it.
foreach(manual_path man1/ctecka.1 cs/man1/ctecka.1)
    file(READ ${PREFIX}/${CMAKE_INSTALL_MANDIR}/${manual_path} manual)
    string(FIND "${manual}" "${PREFIX}/${CMAKE_INSTALL_DATADIR}/ctecka/demo\n" demo_named)
    if(demo_named EQUAL -1 OR manual MATCHES "@[A-Z_]+@")
        message(FATAL_ERROR "${manual_path} does not name the demo book installed in ${PREFIX}")
    endif()
endforeach()
# The desktop entry opens the folder it is given ("Open with") but is no handler of folders: as
# the handler of inode/directory it would open every folder of the desktop.
set(desktop_entry ${PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/ctecka.desktop)
file(READ ${desktop_entry} desktop)
if(NOT desktop MATCHES "(^|\n)Exec=ctecka %f\r?(\n|$)")
    message(FATAL_ERROR "the desktop entry does not open the folder it is given: no Exec=ctecka %f")
endif()
if(desktop MATCHES "(^|\n)[ \t]*MimeType[ \t]*=[^\n]*inode/directory")
    string(STRIP "${CMAKE_MATCH_0}" line)
    message(FATAL_ERROR "the desktop entry claims every folder: ${line}")
endif()
find_program(desktop_file_validate desktop-file-validate)
if(NOT desktop_file_validate)
    message(FATAL_ERROR "desktop-file-validate is missing (scripts/install-deps test)")
endif()
execute_process(COMMAND ${desktop_file_validate} ${desktop_entry}
    RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT result EQUAL 0 OR NOT report STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${result} ${report}")
endif()
foreach(program ctecka ctecka-kit)
    execute_process(COMMAND ${PREFIX}/${CMAKE_INSTALL_BINDIR}/${program} --version
        RESULT_VARIABLE result OUTPUT_VARIABLE version)
    if(NOT result EQUAL 0 OR NOT version MATCHES "^${program} [0-9]")
        message(FATAL_ERROR "${program} --version: ${result} ${version}")
    endif()
endforeach()
# The installed programs find their installed translations.
foreach(program ctecka ctecka-kit)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 LANGUAGE=cs
            ${PREFIX}/${CMAKE_INSTALL_BINDIR}/${program} --help
        RESULT_VARIABLE result OUTPUT_VARIABLE help)
    if(NOT result EQUAL 0 OR NOT help MATCHES "Použití: ${program}")
        message(FATAL_ERROR "${program} --help in Czech: ${result} ${help}")
    endif()
endforeach()
# The installed reader reads the installed demo book.
execute_process(COMMAND ${PREFIX}/${CMAKE_INSTALL_BINDIR}/ctecka --headless --keys "1 9"
        ${PREFIX}/${CMAKE_INSTALL_DATADIR}/ctecka/demo
    RESULT_VARIABLE result ERROR_VARIABLE console)
if(NOT result EQUAL 0 OR console MATCHES "CHYBA")
    message(FATAL_ERROR "the installed demo book does not open: ${result} ${console}")
endif()
# The installed reader finds its window module: without a display it reports the missing
# graphics mode, not a module it cannot load.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
        --unset=SDL_VIDEODRIVER ${PREFIX}/${CMAKE_INSTALL_BINDIR}/ctecka
        ${PREFIX}/${CMAKE_INSTALL_DATADIR}/ctecka/demo
    RESULT_VARIABLE result ERROR_VARIABLE console INPUT_FILE /dev/null)
if(NOT result EQUAL 2 OR console MATCHES "cannot be loaded" OR NOT console MATCHES "videomod")
    message(FATAL_ERROR "installed ctecka without a display: ${result} ${console}")
endif()
file(REMOVE_RECURSE ${PREFIX})
