#pragma once

// The search of a collection's catalogue: the script, and the static index it reads, in files
// split so that a query fetches only the parts it needs.

#include <string>
#include <vector>

#include "kit/booktools/collection_books.h"
#include "kit/booktools/site_folder.h"
#include "kit/booktools/site_text.h"

namespace ctecka::kit {

// The catalogue's search.js, its words in the language of `text`.
std::string SearchScript(const SiteText& text);

// The search's files: search-pages.json (the books, the chunk size, the prefixes split),
// search-pages-N.json (the pages, a chunk each) and search-PREFIX.json (the words that begin
// with PREFIX and their pages; search-PREFIX-all.json for a split one).
std::string WriteSearchFiles(SiteFolder& site, const std::vector<CatalogueBook>& catalogue,
                             const WordTable& words);

}  // namespace ctecka::kit
