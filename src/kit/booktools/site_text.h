#pragma once

// Every word of the exported site's own interface, in one table, so that the site can be put
// in another language as a whole. The book's own text is in Czech whatever this says.

namespace ctecka::kit {

struct SiteText {
    const char* language;  // the lang of the interface text
    // A book's pages.
    const char* startPage;
    const char* allPages;
    const char* readFromHere;
    const char* readInReader;
    const char* readerStops;
    const char* pageMissing;
    const char* pageText;
    const char* links;
    const char* siteLinks;
    // The catalogue of a collection.
    const char* catalogue;
    const char* pagesOne;    // "1 page"
    const char* pagesMany;   // "N pages", after the number
    const char* notWritten;  // before a book's message
    const char* searchLabel;
    const char* searchButton;
    const char* searchNothing;
    const char* searchFound;  // before the number of pages found
    const char* searchNeedsScript;
};

inline constexpr SiteText kEnglishSite{
    .language          = "en",
    .startPage         = "start page",
    .allPages          = "All pages",
    .readFromHere      = "Read from this page in the reader",
    .readInReader      = "Read the book in the reader",
    .readerStops       = "The reader stops on this page:",
    .pageMissing       = "(this page is missing)",
    .pageText          = "Text of the page",
    .links             = "Links",
    .siteLinks         = "The site",
    .catalogue         = "Books",
    .pagesOne          = "1 page",
    .pagesMany         = "pages",
    .notWritten        = "Not written:",
    .searchLabel       = "Search all books",
    .searchButton      = "Search",
    .searchNothing     = "No page holds these words.",
    .searchFound       = "Pages found:",
    .searchNeedsScript = "The search needs JavaScript.",
};

// The interface text the site is written in.
inline constexpr const SiteText& kSiteText = kEnglishSite;

}  // namespace ctecka::kit
