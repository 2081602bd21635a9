#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace ctecka {

// Where a module of the programs may be, in the order to try: beside the running program (a
// build folder) and in the programs' library folder as installed beside their bin folder.
std::vector<std::filesystem::path> ModuleCandidates(std::string_view fileName);

}  // namespace ctecka
