#pragma once

#include <string_view>

// Every word of the exported site's own interface, in one table per language, so that the site
// can be put in another language as a whole. The book's own text is in Czech whatever this says.

namespace ctecka::kit {

struct SiteText {
    const char* language;      // the lang of the interface text
    const char* languageName;  // on the switch to this language
    // A book's pages.
    const char* startPage;
    const char* allPages;
    const char* readFromHere;
    const char* readInReader;
    const char* readerStops;
    const char* pageMissing;
    const char* pageText;
    const char* pagesTexts;  // the texts of all pages in the single file
    const char* links;
    const char* siteLinks;
    // The catalogue of a collection.
    const char* catalogue;
    const char* pagesOne;    // "1 page"
    const char* pagesFew;    // "N pages" for 2 to 4, after the number
    const char* pagesMany;   // "N pages" from 5 on, after the number
    const char* notWritten;  // before a book's message
    const char* searchLabel;
    const char* searchButton;
    const char* searchNothing;
    const char* searchFound;  // before the number of pages found
    const char* searchNeedsScript;
};

inline constexpr SiteText kEnglishSite{
    .language          = "en",
    .languageName      = "English",
    .startPage         = "start page",
    .allPages          = "All pages",
    .readFromHere      = "Read from this page in the reader",
    .readInReader      = "Read the book in the reader",
    .readerStops       = "The reader stops on this page:",
    .pageMissing       = "(this page is missing)",
    .pageText          = "Text of the page",
    .pagesTexts        = "The text of the pages",
    .links             = "Links",
    .siteLinks         = "The site",
    .catalogue         = "Books",
    .pagesOne          = "1 page",
    .pagesFew          = "pages",
    .pagesMany         = "pages",
    .notWritten        = "Not written:",
    .searchLabel       = "Search all books",
    .searchButton      = "Search",
    .searchNothing     = "No page holds these words.",
    .searchFound       = "Pages found:",
    .searchNeedsScript = "The search needs JavaScript.",
};

inline constexpr SiteText kCzechSite{
    .language          = "cs",
    .languageName      = "Česky",
    .startPage         = "úvodní stránka",
    .allPages          = "Všechny stránky",
    .readFromHere      = "Číst od této stránky ve čtečce",
    .readInReader      = "Číst knihu ve čtečce",
    .readerStops       = "Čtečka se na této stránce zastaví:",
    .pageMissing       = "(tato stránka chybí)",
    .pageText          = "Text stránky",
    .pagesTexts        = "Texty stránek",
    .links             = "Odkazy",
    .siteLinks         = "Web",
    .catalogue         = "Knihy",
    .pagesOne          = "1 stránka",
    .pagesFew          = "stránky",
    .pagesMany         = "stránek",
    .notWritten        = "Nebyla zapsána:",
    .searchLabel       = "Hledat ve všech knihách",
    .searchButton      = "Hledat",
    .searchNothing     = "Tato slova nejsou na žádné stránce.",
    .searchFound       = "Nalezené stránky:",
    .searchNeedsScript = "Hledání potřebuje JavaScript.",
};

// The site's text in `language` ("cs" or "en"); English for any other.
inline const SiteText& SiteTextIn(std::string_view language) {
    return language == kCzechSite.language ? kCzechSite : kEnglishSite;
}

// The language a switch on the page offers beside `text`'s.
inline const SiteText& OtherSiteText(const SiteText& text) {
    return &text == &kCzechSite ? kEnglishSite : kCzechSite;
}

}  // namespace ctecka::kit
