#pragma once

// Where the findings of a check of a built book are in its sources.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/booktools/book_check.h"
#include "kit/make/page_source.h"

namespace ctecka::kit {

// A page of the book and where each of its bytes came from.
struct PageOrigin {
    std::string bookFile{};             // "TEXTY/P2", as the check names files
    std::string sourcePath{};           // the source file, as it is given in messages
    std::vector<SourcePlace> places{};  // empty until a finding needs them
    std::uint64_t digest = 0;           // of the page's bytes, which places made again must make
};

// "SOURCE:LINE:COLUMN" for a finding at a byte of a page built from a source; the source file
// of any other finding in a file that `sources` (book file to source path) names; else
// "BOOK/FILE", or BOOK for the book itself.
std::string WhereInSources(const Finding& finding, const std::vector<PageOrigin>& pages,
                           const std::map<std::string, std::string>& sources, std::string bookPath);

}  // namespace ctecka::kit
