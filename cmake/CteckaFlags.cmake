# Compiler settings shared by every target of the project.
option(CTECKA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(CTECKA_FUZZ "Build only the core and the libFuzzer targets (needs clang)" OFF)

function(ctecka_set_flags target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
        -Wdouble-promotion -Wformat=2 -Werror)
    # GCC 12 at -O3 reports overlaps and overflows inside the standard library's own string and
    # vector code that cannot happen (its bugs 105329, 105651, 107852): those checks stay off in
    # release builds only.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE
            $<$<CONFIG:Release>:-Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread
            -Wno-array-bounds>)
    endif()
    # The core ends a run by throwing; WebAssembly has exceptions only when asked for. The web
    # build is compiled for size and optimised as a whole at its link (with the standard
    # library's bitcode), its download being what a reader waits for.
    if(EMSCRIPTEN)
        target_compile_options(${target} PUBLIC -fexceptions -Oz -flto)
        target_link_options(${target} PUBLIC -fexceptions -flto)
    endif()
    if(CTECKA_SANITIZE)
        target_compile_options(${target} PUBLIC -fsanitize=address,undefined
                               -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
    if(CTECKA_FUZZ)
        # Coverage for the fuzzer in every object; only the fuzz targets link its main.
        target_compile_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined
                               -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
endfunction()
