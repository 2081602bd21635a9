#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/booktools/progress.h"
#include "kit/booktools/site_text.h"

namespace ctecka::kit {

class WatchedRun;

struct ExportResult {
    // 0: the site is written; 1: written, but some pages end the reader or links lead nowhere
    // (see `warnings`); 2: not written (`error` says why: the book cannot be read or started,
    // or OUT is refused); kOutputError (74): not written, as a file of the site or a folder
    // next to OUT cannot be written.
    int exitCode = 0;
    std::string error{};
    std::vector<std::string> warnings{};
    std::size_t pages = 0;
    std::string title{};  // the start page's first drawn row, trimmed
    // With ExportOptions::keepIndex, what a search of the site needs of every page.
    struct Page {
        std::string file;        // its static page: "page-TEXTY_P2.html"
        std::string readerLink;  // the reader started on it; empty without the reader
        std::string title;
        std::vector<std::string> words;  // the words of its text, folded, each once (SearchWords)
    };
    std::vector<Page> index{};
};

// What export writes besides the static pages.
struct ExportOptions {
    // Write into an OUT that holds other files too (see SiteFolder).
    bool replaceOwnFiles = false;
    // The folder of the reader for the browser (FindWebReader); with one, the site also gets
    // the reader page, which runs the book with the real reader. Empty: the static pages alone.
    std::string webReader{};
    // When set, the whole book as one self-contained HTML file there: the reader, the book's
    // files and the text of its pages. Needs `webReader`. OUT may then be empty: no site.
    std::string singleFile{};
    // Keep each page's words in ExportResult::index.
    bool keepIndex = false;
    // The language of the site's own text; the pages also carry the other's, to switch to.
    const SiteText* siteText = &kEnglishSite;
    // How many screens are encoded at once; 0 for as many as the machine has cores.
    unsigned screenThreads = 0;
};

// Writes a static website of the book in `bookPath` to the folder `outPath`: the start page as
// index.html, every other reachable page as page-NAME.html, each with its screen as a PNG of
// the same name, and pages.html listing them all. Each page shows its screen at 4:3 with sharp
// pixels, carries its text in UTF-8, and has its links both as links and as digit keys (Esc
// goes to the start page). Everything is local: no page fetches anything from elsewhere.
// The site is written as SiteFolder writes (site_folder.h): whole or not at all, never through
// a link, into an `outPath` that holds nothing but an earlier site unless `replaceOwnFiles`.
ExportResult ExportBook(const std::string& bookPath, const std::string& outPath, Progress& progress,
                        bool replaceOwnFiles = false);
// The same in a run the caller made: for watching the files as the export reads them.
ExportResult ExportBook(WatchedRun& run, const std::string& bookPath, const std::string& outPath,
                        Progress& progress, bool replaceOwnFiles = false);
// The same with the reader page and the single file of `options`.
ExportResult ExportBook(WatchedRun& run, const std::string& bookPath, const std::string& outPath,
                        Progress& progress, const ExportOptions& options);

// `text` with the characters that HTML gives a meaning to as references.
std::string HtmlEscaped(std::string_view text);

}  // namespace ctecka::kit
