# The program's icon: a square of the demo book's title page, as the reader itself draws it in
# a headless run, each pixel enlarged to a sharp block.
add_library(ctecka_icon_crop STATIC src/tools/icon_crop.cpp)
target_include_directories(ctecka_icon_crop PUBLIC src)
ctecka_set_flags(ctecka_icon_crop)
add_executable(ctecka-make-icon src/tools/make_icon.cpp)
target_link_libraries(ctecka-make-icon PRIVATE ctecka_icon_crop ctecka_png)
ctecka_set_flags(ctecka-make-icon)

# The moon and the open book below it (with the tail of the title's last letter), 128 pixels
# square, doubled to 256.
set(CTECKA_ICON_SQUARE 176 0 128 2)
set(CTECKA_ICON ${PROJECT_BINARY_DIR}/ctecka.png)
file(GLOB_RECURSE CTECKA_DEMO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/book/*)
add_custom_command(OUTPUT ${CTECKA_ICON}
    COMMAND ctecka --headless --keys "" --screenshot ${PROJECT_BINARY_DIR}/title-page.png
            ${PROJECT_SOURCE_DIR}/demo/book
    COMMAND ctecka-make-icon ${PROJECT_BINARY_DIR}/title-page.png ${CTECKA_ICON_SQUARE}
            ${CTECKA_ICON}
    DEPENDS ctecka ctecka-make-icon ${CTECKA_DEMO_FILES}
    COMMENT "Drawing the icon from the demo book's title page"
    VERBATIM)
add_custom_target(ctecka-icon ALL DEPENDS ${CTECKA_ICON})
