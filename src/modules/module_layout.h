#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ctecka {

// The size and alignment of one type that crosses between a program and its module, as the
// side that compiled it sees them.
struct TypeLayout {
    const char* name;
    std::uint32_t size;
    std::uint32_t alignment;
};

template <typename T>
constexpr TypeLayout TypeLayoutOf(const char* name) {
    return {name, sizeof(T), alignof(T)};
}

#define CTECKA_MODULE_TEXT_(x) #x
#define CTECKA_MODULE_TEXT(x) CTECKA_MODULE_TEXT_(x)

// The compiler and the standard library's choices that the layout of every type depends on.
inline constexpr const char* kModuleAbi =
#if defined(__clang__)
    "clang "
#elif defined(__GNUC__)
    "gcc "
#endif
    __VERSION__ ", C++ " CTECKA_MODULE_TEXT(__cplusplus) ", " CTECKA_MODULE_TEXT(
        __SIZEOF_POINTER__) "-byte pointers"
#if defined(_GLIBCXX_USE_CXX11_ABI)
    ", libstdc++ C++11 ABI " CTECKA_MODULE_TEXT(_GLIBCXX_USE_CXX11_ABI)
#elif defined(_LIBCPP_VERSION)
    ", libc++ " CTECKA_MODULE_TEXT(_LIBCPP_VERSION)
#endif
#if defined(_GLIBCXX_DEBUG)
    ", debug containers"
#endif
    ;

#undef CTECKA_MODULE_TEXT
#undef CTECKA_MODULE_TEXT_

// What a program and a module compare before the module is used: the compiler and library
// tag and the layouts of the types its table passes, each computed on its own side from the
// same header.
struct ModuleLayout {
    const char* abi;
    const TypeLayout* types;
    std::uint32_t typeCount;
};

template <std::size_t count>
constexpr ModuleLayout LayoutOfModule(const TypeLayout (&types)[count]) {
    return {kModuleAbi, types, count};
}

// What every module's table starts with. Laid out the same in every version: the interface
// version comes first, and the layout is read only from a module that speaks this one.
struct ModuleHeader {
    std::uint32_t interfaceVersion;
    ModuleLayout layout;
};

// The parts of two layouts that differ, each described as one side sees it: the compiler tag
// when the tags differ, else the types whose size or alignment differ ("Machine of 4 bytes
// aligned to 4"). Both empty when the layouts agree.
struct LayoutDifference {
    std::string module;
    std::string program;
};
LayoutDifference DifferenceOf(const ModuleLayout& module, const ModuleLayout& program);

}  // namespace ctecka
