/*
 * Finds a built-in start file by its exact name, going through the table in order.
 */
#include "kit/authoring/demo_files.h"

namespace ctecka::kit {

std::span<const std::uint8_t> DemoStartFile(std::string_view name) {
    for (const DemoFile& file : DemoStartFiles()) {
        if (file.name == name) return file.bytes;
    }
    return {};
}

}  // namespace ctecka::kit
