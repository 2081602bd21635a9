#pragma once

// The pieces that the parts of the check share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/booktools/book_check.h"

namespace ctecka::kit {

// The whole of a book file, read through the reader's own name resolution; nullopt when the
// reader could not open it.
std::optional<std::string> ReadBookFile(std::string_view name);

// A finding about a whole file, with no place in it.
Finding InFile(std::string kind, std::string file, std::string message);

// Checks the four files the reader loads at start-up. False when the start page is missing,
// so that nothing of the book can be shown.
bool CheckStartUpFiles(std::vector<Finding>& out);

}  // namespace ctecka::kit
