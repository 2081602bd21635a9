#include "kit/booktools/collection_search.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "runtime/text_search.h"

namespace ctecka::kit {
namespace {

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
// compared without case and diacritics, as in the reader. search-pages.json lists the books
// and the prefixes whose words are split; search-X.json holds the words that begin with X, each
// with the pages that hold it, and for a split X, search-X-all.json the pages of them all;
// search-pages-N.json describes the pages, a chunk of them each, fetched for the results shown.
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
      loaded[name] = fetch(name).then(function (r) { return r.ok ? r.json() : null; },
                                      function () { return null; });
    }
    return loaded[name];
  }
  function head() {
    return load("search-pages.json").then(function (all) {
      if (all && !all.splitSet) {
        all.splitSet = {};
        all.split.forEach(function (prefix) { all.splitSet[prefix] = true; });
      }
      return all;
    });
  }
  // The lists of the pages that hold a word beginning with `prefix`: from the part of its
  // words, or, when every start of the prefix is split, from the pages of the prefix itself.
  function pagesBeginning(all, prefix) {
    for (var n = 1; n <= prefix.length; n++) {
      var start = prefix.slice(0, n);
      if (all.splitSet[start]) continue;
      return load("search-" + start + ".json").then(function (part) {
        var lists = [];
        for (var word in part) if (word.lastIndexOf(prefix, 0) === 0) lists.push(part[word]);
        return lists;
      });
    }
    return load("search-" + prefix + "-all.json").then(function (list) {
      return Array.isArray(list) ? [list] : [];
    });
  }
  // The numbers of the pages found, in order. Each list holds its first page's number, then the
  // distance of each next one from the one before.
  function search(query) {
    var wanted = words(query);
    if (wanted.length === 0) return Promise.resolve(null);
    return head().then(function (all) {
      if (!all) return [];
      return Promise.all(wanted.map(function (w) { return pagesBeginning(all, w); }))
        .then(function (sets) {
          // A page's count is the number of the query's words it has held so far, in order.
          var held = new Uint16Array(all.pages);
          sets.forEach(function (lists, word) {
            lists.forEach(function (list) {
              for (var i = 0, p = 0; i < list.length; i++) {
                p += list[i];
                if (held[p] === word) held[p] = word + 1;
              }
            });
          });
          var found = [];
          for (var p = 0; p < held.length; p++) if (held[p] === sets.length) found.push(p);
          return found;
        });
    });
  }
  // The books, titles and links of the pages numbered, from the chunks that describe them.
  function describe(numbers) {
    return head().then(function (all) {
      var chunks = {};
      numbers.forEach(function (p) { chunks[Math.floor(p / all.chunk)] = true; });
      var names = Object.keys(chunks);
      return Promise.all(names.map(function (c) { return load("search-pages-" + c + ".json"); }))
        .then(function (parts) {
          names.forEach(function (c, i) { chunks[c] = parts[i] || []; });
          return numbers.map(function (p) {
            var page = chunks[Math.floor(p / all.chunk)][p % all.chunk] || [0, "", ""];
            var book = all.books[page[0]] || {name: "", folder: ""};
            return {book: book.name, title: page[1], href: book.folder + "/" + page[2]};
          });
        });
    });
  }
  window.cteckaSearch = search;
  window.cteckaPages = describe;
  var form = document.getElementById("search");
  var input = document.getElementById("query");
  var found = document.getElementById("found");
  var results = document.getElementById("results");
  // The results go into the page a part at a time, the next part once the end of the list comes
  // near the view, so that only the pages shown are fetched; a newer query stops an older one.
  var shownQuery = 0, watching = null;
  function show(query) {
    var mine = ++shownQuery;
    if (watching) watching.disconnect();
    return search(query).then(function (pages) {
      if (mine !== shownQuery) return;
      results.textContent = "";
      if (pages === null) { found.textContent = ""; return; }
      found.textContent = pages.length === 0 ? text.nothing : text.found + " " + pages.length;
      if (pages.length === 0) return;
      var list = document.createElement("ul"), end = document.createElement("div");
      var next = 0, busy = false;
      list.lang = "cs";
      results.appendChild(list);
      results.appendChild(end);
      function more() {
        if (mine !== shownQuery || busy || next >= pages.length) return;
        busy = true;
        var numbers = pages.slice(next, next + 200);
        next += numbers.length;
        describe(numbers).then(function (shown) {
          busy = false;
          if (mine !== shownQuery) return;
          var part = document.createDocumentFragment();
          shown.forEach(function (page) {
            var item = document.createElement("li"), link = document.createElement("a");
            link.href = page.href;
            link.textContent = page.book + ": " + page.title;
            item.appendChild(link);
            part.appendChild(item);
          });
          list.appendChild(part);
          if (next >= pages.length) { watching.disconnect(); return; }
          // Observed anew, the end reports at once whether it is still in view.
          watching.unobserve(end);
          watching.observe(end);
        });
      }
      watching = new IntersectionObserver(function (entries) {
        if (entries[entries.length - 1].isIntersecting) more();
      }, {rootMargin: "0px 0px 100% 0px"});
      more();
      watching.observe(end);
    });
  }
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    show(input.value);
  });
})();
)";

// How many pages each search-pages-N.json lists: a query fetches the chunks of the results it
// shows.
constexpr std::size_t kPagesPerChunk = 128;
// The bytes of words beginning with one prefix beyond which they are split by the next letter.
constexpr std::size_t kWordPartBytes = 256 * 1024;

std::string Json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A page of the search's list: its book's number among the written books, and the page.
struct ListedPage {
    std::size_t book        = 0;
    const IndexedPage* page = nullptr;
};

// The pages of the written books numbered in their order, as the search's lists name them.
std::vector<ListedPage> ListedPages(const std::vector<CatalogueBook>& books) {
    std::vector<ListedPage> pages;
    std::size_t bookNumber = 0;
    for (const CatalogueBook& book : books) {
        if (!book.error.empty()) continue;
        for (const IndexedPage& page : book.index) pages.push_back({bookNumber, &page});
        ++bookNumber;
    }
    return pages;
}

// The words beginning with one prefix, that search-PREFIX.json lists with their pages, or,
// once they are more than a query should fetch, the prefix's pages alone, in
// search-PREFIX-all.json, and its words split by their next letter.
struct WordPart {
    std::string prefix{};
    std::size_t begin = 0;  // among the sorted words
    std::size_t end   = 0;
    bool split        = false;
};

// A word of the index and the pages that hold it, in their order.
struct WordPages {
    std::string_view word{};
    std::vector<std::uint32_t> pages{};
    std::size_t bytes = 0;  // as search-PREFIX.json writes it
};

struct SearchIndex {
    std::vector<WordPages> words{};  // sorted
    std::vector<WordPart> parts{};
};

std::size_t Digits(std::uint32_t number) {
    std::size_t digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

// A list of pages as the search's files write it: the first page's number, then each next
// one's distance from the one before, which keeps the long lists short.
std::size_t ListBytes(const std::vector<std::uint32_t>& pages) {
    std::size_t bytes = 2;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        bytes += (i == 0 ? 0 : 1) + Digits(i == 0 ? pages[i] : pages[i] - pages[i - 1]);
    }
    return bytes;
}

void PutList(FileText& out, const std::vector<std::uint32_t>& pages) {
    out << "[";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        out << (i == 0 ? "" : ",") << std::to_string(i == 0 ? pages[i] : pages[i] - pages[i - 1]);
    }
    out << "]";
}

void PlanParts(SearchIndex& index, const std::string& prefix, std::size_t begin, std::size_t end);

// The parts of the words longer than `prefix` in [begin, end), one for each next letter.
void PlanChildren(SearchIndex& index, const std::string& prefix, std::size_t begin,
                  std::size_t end) {
    const std::vector<WordPages>& words = index.words;
    // A word that is the prefix itself comes first, and only the prefix's pages list it.
    if (begin < end && words[begin].word.size() == prefix.size()) ++begin;
    while (begin < end) {
        const char next  = words[begin].word[prefix.size()];
        std::size_t stop = begin;
        while (stop < end && words[stop].word[prefix.size()] == next) ++stop;
        PlanParts(index, prefix + next, begin, stop);
        begin = stop;
    }
}

void PlanParts(SearchIndex& index, const std::string& prefix, std::size_t begin, std::size_t end) {
    std::size_t bytes = 0;
    for (std::size_t i = begin; i < end; ++i) bytes += index.words[i].bytes;
    // search-pages.json is the list of the books, so no part of the words takes its name.
    const bool split = bytes > kWordPartBytes && end - begin > 1;
    if (!split && prefix != "pages") {
        index.parts.push_back({.prefix = prefix, .begin = begin, .end = end});
        return;
    }
    index.parts.push_back({.prefix = prefix, .begin = begin, .end = end, .split = true});
    PlanChildren(index, prefix, begin, end);
}

// The words of every written page with the pages that hold them, and the parts they are
// written in.
SearchIndex IndexOfWords(const std::vector<CatalogueBook>& books, const WordTable& words) {
    std::vector<std::vector<std::uint32_t>> pagesOf(words.Size());
    std::uint32_t number = 0;
    for (const CatalogueBook& book : books) {
        if (!book.error.empty()) continue;
        for (const IndexedPage& page : book.index) {
            for (const std::uint32_t word : page.words) pagesOf[word].push_back(number);
            ++number;
        }
    }
    SearchIndex index;
    for (std::uint32_t id = 0; id < pagesOf.size(); ++id) {
        const std::string& word = words.Word(id);
        if (pagesOf[id].empty() || word.empty()) continue;
        const std::size_t bytes = word.size() + 4 + ListBytes(pagesOf[id]);
        index.words.push_back({.word = word, .pages = std::move(pagesOf[id]), .bytes = bytes});
    }
    std::sort(index.words.begin(), index.words.end(),
              [](const WordPages& a, const WordPages& b) { return a.word < b.word; });
    PlanChildren(index, "", 0, index.words.size());
    return index;
}

// search-pages.json: the books, the number of pages, how many pages each search-pages-N.json
// lists, and the prefixes whose words are split.
std::string PutSearchPages(std::FILE* file, const std::vector<CatalogueBook>& books,
                           std::size_t pages, const SearchIndex& index) {
    FileText out(file);
    out << "{\"books\":[";
    std::size_t bookNumber = 0;
    for (const CatalogueBook& book : books) {
        if (!book.error.empty()) continue;
        out << (bookNumber++ == 0 ? "" : ",")
            << Json(nlohmann::json{{"name", book.name}, {"folder", book.folder}});
    }
    out << "],\"pages\":" << std::to_string(pages)
        << ",\"chunk\":" << std::to_string(kPagesPerChunk) << ",\"split\":[";
    bool first = true;
    for (const WordPart& part : index.parts) {
        if (!part.split) continue;
        out << (first ? "\"" : ",\"") << part.prefix << "\"";
        first = false;
    }
    out << "]}\n";
    return out.Finish();
}

// search-pages-N.json: the pages from N * kPagesPerChunk on, each with its book, reader link
// and title.
std::string PutSearchChunk(std::FILE* file, const std::vector<ListedPage>& pages,
                           std::size_t chunk) {
    FileText out(file);
    out << "[";
    const std::size_t begin = chunk * kPagesPerChunk;
    const std::size_t end   = std::min(pages.size(), begin + kPagesPerChunk);
    for (std::size_t i = begin; i < end; ++i) {
        const IndexedPage& page = *pages[i].page;
        const std::string& link = page.readerLink.empty() ? page.file : page.readerLink;
        out << (i == begin ? "" : ",") << Json(nlohmann::json{pages[i].book, page.title, link});
    }
    out << "]\n";
    return out.Finish();
}

std::string PutSearchPart(std::FILE* file, const SearchIndex& index, const WordPart& part) {
    FileText out(file);
    out << "{";
    for (std::size_t i = part.begin; i < part.end; ++i) {
        out << (i == part.begin ? "\"" : ",\"") << index.words[i].word << "\":";
        PutList(out, index.words[i].pages);
    }
    out << "}\n";
    return out.Finish();
}

// search-PREFIX-all.json: the pages that hold a word beginning with the prefix.
std::string PutPrefixPages(std::FILE* file, const SearchIndex& index, const WordPart& part,
                           std::size_t pageCount) {
    std::vector<bool> held(pageCount);
    for (std::size_t i = part.begin; i < part.end; ++i) {
        for (const std::uint32_t page : index.words[i].pages) held[page] = true;
    }
    std::vector<std::uint32_t> pages;
    for (std::uint32_t page = 0; page < pageCount; ++page) {
        if (held[page]) pages.push_back(page);
    }
    FileText out(file);
    PutList(out, pages);
    out << "\n";
    return out.Finish();
}

}  // namespace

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

// The search's files: its list of books, its pages in chunks and its words in parts.
std::string WriteSearchFiles(SiteFolder& site, const std::vector<CatalogueBook>& catalogue,
                             const WordTable& words) {
    const std::vector<ListedPage> pages = ListedPages(catalogue);
    const SearchIndex index             = IndexOfWords(catalogue, words);
    std::string error = site.WriteFileBy("search-pages.json", [&](std::FILE* out) {
        return PutSearchPages(out, catalogue, pages.size(), index);
    });
    for (std::size_t chunk = 0; error.empty() && chunk * kPagesPerChunk < pages.size(); ++chunk) {
        error = site.WriteFileBy("search-pages-" + std::to_string(chunk) + ".json",
                                 [&](std::FILE* out) { return PutSearchChunk(out, pages, chunk); });
    }
    for (const WordPart& part : index.parts) {
        if (!error.empty()) break;
        if (part.split) {
            error = site.WriteFileBy("search-" + part.prefix + "-all.json", [&](std::FILE* out) {
                return PutPrefixPages(out, index, part, pages.size());
            });
        } else {
            error = site.WriteFileBy("search-" + part.prefix + ".json", [&](std::FILE* out) {
                return PutSearchPart(out, index, part);
            });
        }
    }
    return error;
}

}  // namespace ctecka::kit
