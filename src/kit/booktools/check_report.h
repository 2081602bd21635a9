#pragma once

// The report of a check over a collection of books.

#include <string>
#include <vector>

#include "kit/booktools/book_check.h"

namespace ctecka::kit {

// One book of a collection and what its check found.
struct CheckedBook {
    std::string path{};
    CheckResult result{};
};

// Each book's report as FormatCheckText writes it, every line after the book's path and ": ",
// then a line of the counts of books checked, with problems and unreadable.
std::string FormatCollectionCheckText(const std::vector<CheckedBook>& books);
// One JSON object: "books", each book's object as FormatCheckJson writes it, then those counts
// as "books_checked", "books_with_problems" and "books_unreadable".
std::string FormatCollectionCheckJson(const std::vector<CheckedBook>& books);

}  // namespace ctecka::kit
