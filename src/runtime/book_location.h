#pragma once

#include <optional>
#include <string>

namespace ctecka {

// The book a path given by the user stands for: a folder is the book itself, and a path ending
// in MENU.BRT, in any letter case, stands for its folder when that holds a start file. nullopt
// for anything else.
std::optional<std::string> BookFolderOf(const std::string& path);

// Whether `folder` holds a start file (MENU.BRT in any letter case); false when it cannot be
// listed.
bool HoldsStartFile(const std::string& folder);

}  // namespace ctecka
