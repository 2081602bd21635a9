/*
 * Finds what differs between a module's layout and the program's and puts it into words for both
 * sides. The tests run from coarse to fine: the compiler tag, then the list of type names, then
 * size and alignment type by type. The first level that differs decides what is described.
 */
#include "modules/module_layout.h"

#include <string_view>

namespace ctecka {
namespace {

bool SameType(const TypeLayout& one, const TypeLayout& other) {
    // Names are compared by their text, since each side may hold its own copy of the string at
    // another address.
    return std::string_view(one.name) == other.name && one.size == other.size &&
           one.alignment == other.alignment;
}

void Describe(const TypeLayout& type, std::string& text) {
    if (!text.empty()) text += ", ";
    text += std::string(type.name) + " of " + std::to_string(type.size) + " bytes aligned to " +
            std::to_string(type.alignment);
}

// The same types in the same order, whatever their sizes.
bool SameNames(const ModuleLayout& one, const ModuleLayout& other) {
    if (one.typeCount != other.typeCount) return false;
    for (std::uint32_t i = 0; i < one.typeCount; ++i) {
        if (std::string_view(one.types[i].name) != other.types[i].name) return false;
    }
    return true;
}

std::string AllTypes(const ModuleLayout& layout) {
    std::string text;
    for (std::uint32_t i = 0; i < layout.typeCount; ++i) Describe(layout.types[i], text);
    return text.empty() ? "no types" : text;
}

}  // namespace

LayoutDifference DifferenceOf(const ModuleLayout& module, const ModuleLayout& program) {
    if (std::string_view(module.abi) != program.abi) return {module.abi, program.abi};
    if (!SameNames(module, program)) return {AllTypes(module), AllTypes(program)};
    LayoutDifference difference;
    // The names agree by now, so index i means the same type on both sides.
    for (std::uint32_t i = 0; i < program.typeCount; ++i) {
        if (SameType(module.types[i], program.types[i])) continue;
        Describe(module.types[i], difference.module);
        Describe(program.types[i], difference.program);
    }
    return difference;
}

}  // namespace ctecka
