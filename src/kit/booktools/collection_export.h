#pragma once

// A collection of books as one website: a catalogue page, each book's site in a folder of its
// own, one search across every book and a sitemap.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/booktools/progress.h"
#include "kit/booktools/site_text.h"

namespace ctecka::kit {

// The books among `paths`: a folder that holds a start page is a book; any other folder is
// searched, in name order, for folders that hold one and for archives and disk images (by their
// names' endings). A file named on its own is always taken as a book. Hidden entries (".name")
// are passed over.
std::vector<std::string> FindBooks(const std::vector<std::string>& paths);

// Whether `paths` make a collection: several books, or a folder that holds no start page of its
// own.
bool IsCollection(const std::vector<std::string>& paths);

// A book opened for export: its folder, kept open as long as `keep` lives; or why not.
struct OpenedCollectionBook {
    std::string folder{};
    std::shared_ptr<void> keep{};
    std::string error{};
};
using CollectionBookOpener = std::function<OpenedCollectionBook(const std::string& path)>;

struct CollectionOptions {
    bool replaceOwnFiles = false;  // as for one book (SiteFolder)
    std::string webReader{};       // the reader for the browser, for each book; empty: none
    // Put before each address of the sitemap ("https://example.org/books/"); empty: the
    // addresses are relative to the sitemap.
    std::string siteUrl{};
    const SiteText* siteText = &kEnglishSite;  // the language of the catalogue and the books
    // What the opener makes of a book beyond its files (the folder it takes inside an archive,
    // its limits): when this changes, every book is written again.
    std::string openedAs{};
};

struct CollectionResult {
    // 0: every book written; 1: the site is written, but some books could not be (their
    // messages are in `failed` and on the catalogue) or some pages end the reader or links lead
    // nowhere (`warnings`); 2: OUT is refused or no book was found; kOutputError (74): nothing
    // written, as a file of the site cannot be.
    int exitCode = 0;
    std::string error{};
    std::vector<std::string> warnings{};
    std::vector<std::string> failed{};  // "BOOK: message"
    std::size_t books = 0;              // books written
    std::size_t pages = 0;              // pages written, in all
};

// Writes the books at `books` (paths, each opened with `open`) as one site in `outPath`:
// index.html, the catalogue with each book's title page, title and number of pages, the books
// that failed with their messages, and a search box; under it OUT/<book>/ each book's own site
// as ExportBook writes it; search-*.json, the books, the pages in chunks and the words of every
// page, folded as the reader's search folds them, in parts by their first letters, which
// search.js loads as a query needs them; and sitemap.xml. The site is written whole or not at
// all (SiteFolder).
CollectionResult ExportCollection(const std::vector<std::string>& books,
                                  const CollectionBookOpener& open, const std::string& outPath,
                                  Progress& progress, const CollectionOptions& options);

// The name given to the book at `path` in the file of its name and ".title" beside it (the
// first line of "book.zip.title" or "Kniha.title" for the folder "Kniha"); empty for none.
std::string GivenBookName(const std::string& path);

}  // namespace ctecka::kit
