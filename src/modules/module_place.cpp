/*
 * Builds the paths where a module may lie from the running executable's own location, not the
 * working directory; there are none when /proc/self/exe cannot be read.
 */
#include "modules/module_place.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace ctecka {

std::vector<std::filesystem::path> ModuleCandidates(std::string_view fileName) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    const std::filesystem::path programDir =
        std::filesystem::path(std::string(self, static_cast<std::size_t>(length))).parent_path();
    return {programDir / fileName, programDir / CTECKA_MODULE_DIR_FROM_BIN / fileName};
}

}  // namespace ctecka
