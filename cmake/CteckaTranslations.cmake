# The programs' own messages in other languages (gettext): po/<language>.po compiled by msgfmt
# into locale/<language>/LC_MESSAGES/ctecka.mo in the build folder, where the programs of the
# build find them beside themselves, and installed under share/locale. The template
# po/ctecka.pot is made from the sources by the target ctecka-pot (xgettext).
find_program(CTECKA_MSGFMT msgfmt REQUIRED)
find_program(CTECKA_XGETTEXT xgettext)

file(RELATIVE_PATH CTECKA_LOCALE_DIR_FROM_BIN ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
    ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LOCALEDIR})
add_library(ctecka_l10n STATIC src/l10n/localisation.cpp src/l10n/cli_labels.cpp)
target_include_directories(ctecka_l10n PUBLIC src)
target_link_libraries(ctecka_l10n PUBLIC CLI11::CLI11)
target_compile_definitions(ctecka_l10n PRIVATE
    CTECKA_LOCALE_DIR_FROM_BIN="${CTECKA_LOCALE_DIR_FROM_BIN}"
    CTECKA_LOCALE_DIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")
ctecka_set_flags(ctecka_l10n)

set(CTECKA_LANGUAGES cs)
set(CTECKA_MO_FILES "")
foreach(language IN LISTS CTECKA_LANGUAGES)
    set(po ${PROJECT_SOURCE_DIR}/po/${language}.po)
    set(mo ${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES/ctecka.mo)
    add_custom_command(OUTPUT ${mo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES
        COMMAND ${CTECKA_MSGFMT} --check --output-file=${mo} ${po}
        DEPENDS ${po}
        COMMENT "Compiling the ${language} translation")
    list(APPEND CTECKA_MO_FILES ${mo})
    install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(ctecka-translations ALL DEPENDS ${CTECKA_MO_FILES})

# The sources whose messages are translated.
set(CTECKA_TRANSLATED_SOURCES
    src/app/command_line.cpp
    src/app/main.cpp
    src/hosts/window/search_line.cpp
    src/hosts/window/window_host_sdl.cpp
    src/kit/authoring/book_build.cpp
    src/kit/authoring/book_folder.cpp
    src/kit/authoring/build_settings.cpp
    src/kit/authoring/scratch_book.cpp
    src/kit/authoring/source_tree.cpp
    src/kit/booktools/book_check.cpp
    src/kit/booktools/book_export.cpp
    src/kit/booktools/check_report.cpp
    src/kit/booktools/collection_export.cpp
    src/kit/booktools/name_check.cpp
    src/kit/booktools/page_screen.cpp
    src/kit/booktools/page_text.cpp
    src/kit/booktools/reader_page.cpp
    src/kit/booktools/site_folder.cpp
    src/kit/booktools/startup_check.cpp
    src/kit/booktools/watched_run.cpp
    src/kit/build_command.cpp
    src/kit/check_command.cpp
    src/kit/export_command.cpp
    src/kit/font_command.cpp
    src/kit/kit_command.h
    src/kit/main.cpp
    src/kit/make/bmp_decode.cpp
    src/kit/make/book_pictures.cpp
    src/kit/make/font_image.cpp
    src/kit/make/font_source.cpp
    src/kit/make/own_file.cpp
    src/kit/make/page_source.cpp
    src/kit/make/palette_list.cpp
    src/kit/make/picture_read.cpp
    src/kit/make/tga_decode.cpp
    src/kit/new_command.cpp
    src/kit/palette_command.cpp
    src/kit/picture_command.cpp
    src/kit/preview_command.cpp
    src/kit/show_command.cpp
    src/kit/text_command.cpp
    src/kit/web_app_command.cpp
    src/l10n/cli_labels.cpp
    src/modules/module_load.cpp
    src/sources/archive_loader.cpp
    src/sources/archive_unpack.cpp
    src/sources/book_source.cpp
    src/sources/disk_image.cpp
    src/sources/iso_directories.cpp
    src/sources/source_options.h
    src/sources/unpack_folder.cpp)
if(CTECKA_XGETTEXT)
    add_custom_target(ctecka-pot
        COMMAND ${CTECKA_XGETTEXT} --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS:
                --keyword=Translated --keyword=TranslatedCount:1,2 --keyword=ToTranslate
                --keyword=Counted:2,3
                --package-name=ctecka --package-version=${PROJECT_VERSION} --sort-by-file
                --output=${PROJECT_SOURCE_DIR}/po/ctecka.pot ${CTECKA_TRANSLATED_SOURCES}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Writing po/ctecka.pot from the sources")
endif()
