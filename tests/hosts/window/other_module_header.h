#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modules/module_layout.h"

namespace ctecka::testing {

// How much larger a grown type is in a module built for another layout.
inline constexpr std::uint32_t kGrowth = 8;

// The types of `program` as a module built otherwise would list them: the one named `grown`
// (none for "") kGrowth bytes larger.
template <std::size_t count>
constexpr std::array<TypeLayout, count> OtherTypes(const TypeLayout (&program)[count],
                                                   std::string_view grown) {
    std::array<TypeLayout, count> types{};
    for (std::size_t i = 0; i < count; ++i) {
        types[i] = program[i];
        if (program[i].name == grown) types[i].size += kGrowth;
    }
    return types;
}

// The header of a module that speaks interface version `version` and lists `types`.
template <std::size_t count>
constexpr ModuleHeader OtherHeader(std::uint32_t version,
                                   const std::array<TypeLayout, count>& types) {
    return {version, {kModuleAbi, types.data(), count}};
}

}  // namespace ctecka::testing
