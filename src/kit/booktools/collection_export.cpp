#include "kit/booktools/collection_export.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "kit/booktools/book_export.h"
#include "kit/booktools/page_text.h"
#include "kit/booktools/site_folder.h"
#include "kit/booktools/site_text.h"
#include "kit/booktools/watched_run.h"
#include "l10n/translate.h"
#include "runtime/ascii.h"
#include "runtime/book_layout.h"
#include "runtime/exit_codes.h"
#include "runtime/text_search.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;

// The endings of the names of archives and disk images that a collection's folder may hold.
constexpr std::array kBookFileEndings = {".zip",    ".7z",  ".tar", ".tgz", ".tar.gz", ".tar.bz2",
                                         ".tar.xz", ".rar", ".lzh", ".lha", ".arj",    ".cab",
                                         ".iso",    ".img", ".ima", ".dsk", ".vfd",    ".cpio"};

bool IsBookFileName(const std::string& name) {
    const std::string lower = AsciiLower(name);
    return std::any_of(kBookFileEndings.begin(), kBookFileEndings.end(),
                       [&](const char* ending) { return lower.ends_with(ending); });
}

bool HoldsStartPage(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (SameIgnoringAsciiCase(it->path().filename().string(), book::kStartPage) &&
            !it->is_directory(error)) {
            return true;
        }
    }
    return false;
}

void SearchFolder(const fs::path& folder, std::vector<std::string>& books) {
    if (HoldsStartPage(folder)) {
        books.push_back(folder.string());
        return;
    }
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().starts_with('.')) entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        // Links are not followed into: a collection holds its books itself.
        if (entry.is_symlink(error)) continue;
        if (entry.is_directory(error)) {
            SearchFolder(entry.path(), books);
        } else if (entry.is_regular_file(error) && IsBookFileName(entry.path().filename())) {
            books.push_back(entry.path().string());
        }
    }
}

// The book's name as its file or folder is named, without an archive's ending.
std::string FileStem(const std::string& path) {
    std::string name = fs::path(path).lexically_normal().filename().string();
    if (name.empty()) name = fs::path(path).lexically_normal().parent_path().filename().string();
    const std::string lower = AsciiLower(name);
    for (const char* ending : kBookFileEndings) {
        if (lower.ends_with(ending) && lower.size() > std::string_view(ending).size()) {
            return name.substr(0, name.size() - std::string_view(ending).size());
        }
    }
    return name;
}

// A folder name for a book that needs no escaping in a URL and stays one on case-blind file
// systems: "Moje Kniha.zip" is "moje-kniha", with a number added on a clash.
std::string BookSlug(const std::string& path, std::set<std::string>& taken,
                     const SiteFolder& site) {
    std::string slug;
    for (const char c : FileStem(path)) {
        const char lower = AsciiLower(c);
        const bool plain = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (plain) {
            slug += lower;
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    if (slug.empty() || IsSiteFileName(slug)) slug = "book" + slug;
    std::string unique = slug;
    for (int n = 2; taken.contains(unique) || site.Keeps(unique); ++n) {
        unique = slug + "-" + std::to_string(n);
    }
    taken.insert(unique);
    return unique;
}

// One book of the catalogue: written, or why not.
struct CatalogueBook {
    std::string name{};  // as the catalogue shows it
    std::string folder{};
    std::size_t pages = 0;
    std::string error{};
    std::vector<ExportResult::Page> index{};
};

constexpr const char* kCatalogueStyle = R"(<style>
body { margin: 0; background: #111; color: #ddd; font-family: sans-serif; }
main { max-width: 960px; margin: 0 auto; padding: 8px; }
a { color: #8cf; }
ul { list-style: none; padding: 0; }
.books { display: grid; grid-template-columns: repeat(auto-fill, minmax(240px, 1fr)); gap: 16px; }
.books img { display: block; width: 100%; height: auto; aspect-ratio: 4 / 3; image-rendering: pixelated; }
.books a { display: block; min-height: 44px; }
.title { display: block; font-size: 1.2rem; margin-top: 4px; }
.failed { color: #fc8; }
#search { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; margin: 16px 0; }
#search input, #search button { min-height: 44px; font-size: 1rem; }
#results a { display: flex; align-items: center; min-height: 44px; }
</style>
)";

std::string PagesText(std::size_t pages, const SiteText& text) {
    if (pages == 1) return text.pagesOne;
    return std::to_string(pages) + " " + (pages <= 4 ? text.pagesFew : text.pagesMany);
}

std::string CatalogueHtml(const std::vector<CatalogueBook>& books, const SiteText& text) {
    std::string html = std::string("<!DOCTYPE html>\n<html lang=\"") + text.language +
                       "\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>" +
                       text.catalogue + "</title>\n" + kCatalogueStyle +
                       "</head>\n<body>\n<main>\n<h1>" + text.catalogue + "</h1>\n";
    html +=
        std::string("<form id=\"search\" role=\"search\" action=\"#\">\n<label for=\"query\">") +
        text.searchLabel +
        "</label>\n<input id=\"query\" type=\"search\" name=\"q\" autocomplete=\"off\">\n"
        "<button type=\"submit\">" +
        text.searchButton + "</button>\n</form>\n<noscript><p>" + text.searchNeedsScript +
        "</p></noscript>\n<p id=\"found\" aria-live=\"polite\"></p>\n"
        "<div id=\"results\"></div>\n<ul class=\"books\">\n";
    for (const CatalogueBook& book : books) {
        const std::string name =
            "<span class=\"title\" lang=\"cs\">" + HtmlEscaped(book.name) + "</span>";
        if (!book.error.empty()) {
            html += "<li class=\"failed\">" + name + " " + text.notWritten + " " +
                    HtmlEscaped(book.error) + "</li>\n";
            continue;
        }
        html += "<li><a href=\"" + book.folder + "/index.html\"><img src=\"" + book.folder +
                "/index.png\" width=\"320\" height=\"200\" alt=\"\">" + name + "</a> " +
                PagesText(book.pages, text) + "</li>\n";
    }
    return html + "</ul>\n</main>\n<script src=\"search.js\"></script>\n</body>\n</html>\n";
}

// The letters of U+00C0-U+017F as the search folds them, a blank for no letter: the reader's
// own rule, handed to the script.
std::string FoldTable() {
    std::string table;
    for (char32_t c = 0xC0; c <= 0x17F; ++c) {
        const char letter = FoldedLetter(c);
        table += letter == '\0' ? ' ' : letter;
    }
    return table;
}

// The search of the catalogue: each word of the query begins some word of the page, letters
// compared without case and diacritics, as in the reader. search-pages.json lists the pages;
// search-X.json holds the words that begin with X, each with the pages that hold it.
constexpr const char* kSearchScript = R"(
(function () {
  "use strict";
  var text = TEXT;
  function fold(c) {
    var code = c.charCodeAt(0);
    if (code >= 97 && code <= 122) return c;
    if (code >= 65 && code <= 90) return String.fromCharCode(code + 32);
    if (code >= 0xC0 && code <= 0x17F) { var l = FOLDED.charAt(code - 0xC0); return l === " " ? "" : l; }
    return "";
  }
  function words(query) {
    var found = [], word = "";
    for (var i = 0; i < query.length; i++) {
      var letter = fold(query.charAt(i));
      if (letter) { word += letter; } else if (word) { found.push(word); word = ""; }
    }
    if (word) found.push(word);
    return found;
  }
  var loaded = {};
  function load(name) {
    if (!loaded[name]) {
      loaded[name] = fetch(name).then(function (r) { return r.ok ? r.json() : {}; },
                                      function () { return {}; });
    }
    return loaded[name];
  }
  function pagesBeginning(prefix) {
    return load("search-" + prefix.charAt(0) + ".json").then(function (part) {
      var pages = {};
      Object.keys(part).forEach(function (word) {
        if (word.lastIndexOf(prefix, 0) === 0) part[word].forEach(function (p) { pages[p] = true; });
      });
      return pages;
    });
  }
  function search(query) {
    var wanted = words(query);
    if (wanted.length === 0) return Promise.resolve(null);
    return Promise.all([load("search-pages.json")].concat(wanted.map(pagesBeginning)))
      .then(function (parts) {
        var all = parts[0], sets = parts.slice(1);
        return Object.keys(sets[0]).map(Number).filter(function (p) {
          return sets.every(function (set) { return set[p]; });
        }).sort(function (a, b) { return a - b; }).map(function (p) {
          var page = all.pages[p], book = all.books[page[0]];
          return {book: book.name, title: page[1], href: book.folder + "/" + page[2]};
        });
      });
  }
  window.cteckaSearch = search;
  var form = document.getElementById("search");
  var input = document.getElementById("query");
  var found = document.getElementById("found");
  var results = document.getElementById("results");
  function show(query) {
    return search(query).then(function (pages) {
      results.textContent = "";
      if (pages === null) { found.textContent = ""; return; }
      found.textContent = pages.length === 0 ? text.nothing : text.found + " " + pages.length;
      var list = document.createElement("ul");
      list.lang = "cs";
      pages.forEach(function (page) {
        var item = document.createElement("li"), link = document.createElement("a");
        link.href = page.href;
        link.textContent = page.book + ": " + page.title;
        item.appendChild(link);
        list.appendChild(item);
      });
      if (pages.length > 0) results.appendChild(list);
    });
  }
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    show(input.value);
  });
})();
)";

std::string SearchScript(const SiteText& text) {
    std::string script = kSearchScript;
    const auto put     = [&](const std::string& mark, const std::string& value) {
        script.replace(script.find(mark), mark.size(), value);
    };
    put("TEXT", nlohmann::json{{"nothing", text.searchNothing}, {"found", text.searchFound}}.dump(
                    -1, ' ', false, nlohmann::json::error_handler_t::replace));
    put("FOLDED", "\"" + FoldTable() + "\"");
    return script;
}

std::string Json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The search's files: the pages, then a part for each first letter of the words.
std::map<std::string, std::string> SearchFiles(const std::vector<CatalogueBook>& books) {
    nlohmann::json listed = {{"books", nlohmann::json::array()},
                             {"pages", nlohmann::json::array()}};
    std::map<char, std::map<std::string, std::vector<std::size_t>>> parts;
    for (const CatalogueBook& book : books) {
        if (!book.error.empty()) continue;
        const std::size_t bookNumber = listed["books"].size();
        listed["books"].push_back({{"name", book.name}, {"folder", book.folder}});
        for (const ExportResult::Page& page : book.index) {
            const std::size_t number = listed["pages"].size();
            const std::string& link  = page.readerLink.empty() ? page.file : page.readerLink;
            listed["pages"].push_back({bookNumber, page.title, link});
            for (const std::string& word : page.words) parts[word[0]][word].push_back(number);
        }
    }
    std::map<std::string, std::string> files{{"search-pages.json", Json(listed)}};
    for (const auto& [letter, words] : parts) {
        files[std::string("search-") + letter + ".json"] = Json(nlohmann::json(words));
    }
    return files;
}

std::string XmlEscaped(const std::string& text) {
    return HtmlEscaped(text);
}

std::string Sitemap(const std::vector<CatalogueBook>& books, const std::string& siteUrl) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    const auto add = [&](const std::string& path) {
        xml += "<url><loc>" + XmlEscaped(siteUrl + path) + "</loc></url>\n";
    };
    add("index.html");
    for (const CatalogueBook& book : books) {
        for (const ExportResult::Page& page : book.index) add(book.folder + "/" + page.file);
    }
    return xml + "</urlset>\n";
}

std::string Shown(const std::string& path) {
    return TerminalText(path);
}

}  // namespace

std::vector<std::string> FindBooks(const std::vector<std::string>& paths) {
    std::vector<std::string> books;
    for (const std::string& path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error)) {
            SearchFolder(path, books);
        } else {
            books.push_back(path);
        }
    }
    return books;
}

std::string GivenBookName(const std::string& path) {
    std::string file = path;
    while (file.size() > 1 && file.back() == '/') file.pop_back();
    std::ifstream in(file + ".title", std::ios::binary);
    std::string line(200, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    line = FirstTextLine(line.substr(0, line.find_first_of("\r\n")));
    return FileNameToUtf8(line);
}

CollectionResult ExportCollection(const std::vector<std::string>& books,
                                  const CollectionBookOpener& open, const std::string& outPath,
                                  Progress& progress, const CollectionOptions& options) {
    if (books.empty()) return {.exitCode = 2, .error = Translated("no book found there")};
    SiteFolder site;
    if (std::string error = site.Begin(outPath, options.replaceOwnFiles); !error.empty()) {
        return {.exitCode = site.OutputFailed() ? kOutputError : 2, .error = std::move(error)};
    }
    CollectionResult result;
    std::vector<CatalogueBook> catalogue;
    std::set<std::string> taken;
    for (const std::string& path : books) {
        CatalogueBook book{.name = GivenBookName(path)};
        const std::string given = book.name;
        if (book.name.empty()) book.name = FileNameToUtf8(FileStem(path));
        const OpenedCollectionBook opened = open(path);
        ExportResult exported;
        if (opened.error.empty()) {
            book.folder = BookSlug(path, taken, site);
            WatchedRun run;
            exported =
                ExportBook(run, opened.folder, site.NewFolderPath() + "/" + book.folder, progress,
                           ExportOptions{.webReader = options.webReader,
                                         .keepIndex = true,
                                         .siteText  = options.siteText});
            if (exported.exitCode == kOutputError) {
                return {.exitCode = kOutputError, .error = exported.error};
            }
        }
        book.error = opened.error.empty() ? exported.error : opened.error;
        if (!book.error.empty()) {
            result.failed.push_back(Shown(path) + ": " + book.error);
            book.folder.clear();
            catalogue.push_back(std::move(book));
            continue;
        }
        site.AddFolder(book.folder);
        if (given.empty() && !exported.title.empty()) book.name = exported.title;
        for (const std::string& warning : exported.warnings) {
            result.warnings.push_back(Shown(path) + ": " + warning);
        }
        book.pages = exported.pages;
        book.index = std::move(exported.index);
        result.pages += book.pages;
        ++result.books;
        catalogue.push_back(std::move(book));
    }
    std::string error = site.WriteText("index.html", CatalogueHtml(catalogue, *options.siteText));
    if (error.empty()) error = site.WriteText("search.js", SearchScript(*options.siteText));
    for (const auto& [name, text] : SearchFiles(catalogue)) {
        if (error.empty()) error = site.WriteText(name, text);
    }
    if (error.empty()) error = site.WriteText("sitemap.xml", Sitemap(catalogue, options.siteUrl));
    if (error.empty()) error = site.Finish();
    if (!error.empty()) return {.exitCode = kOutputError, .error = error};
    result.exitCode = result.failed.empty() && result.warnings.empty() ? 0 : 1;
    return result;
}

}  // namespace ctecka::kit
