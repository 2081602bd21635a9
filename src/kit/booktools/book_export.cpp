#include "kit/booktools/book_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "hosts/png_file.h"
#include "kit/booktools/page_text.h"
#include "kit/booktools/page_walk.h"
#include "kit/booktools/picture_descriptions.h"
#include "kit/booktools/reader_page.h"
#include "kit/booktools/screen_encoder.h"
#include "kit/booktools/site_folder.h"
#include "kit/booktools/site_text.h"
#include "kit/booktools/watched_run.h"
#include "l10n/translate.h"
#include "output/whole_file.h"
#include "reader/startup.h"
#include "runtime/ascii.h"
#include "runtime/book_layout.h"
#include "runtime/exit_codes.h"
#include "runtime/machine.h"

namespace ctecka::kit {

std::string HtmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// The text of the pages, escaped for HTML, kept from the time each page is shown until its
// HTML is written after the walk, once the titles of the pages it links to are known. A page's
// text can be as large as the page, so it waits in a file without a name in the folder the site
// is made in rather than in memory.
class TextSpool {
  public:
    TextSpool() = default;
    ~TextSpool() {
        if (file != nullptr) std::fclose(file);
    }
    TextSpool(const TextSpool&)            = delete;
    TextSpool& operator=(const TextSpool&) = delete;

    // Empty on success, else why not. In the folder the site is made in, or without a site,
    // beside the single file.
    std::string Open(SiteFolder* site, const std::string& singleFile) {
        std::string error;
        const int fd =
            site != nullptr ? site->CreateUnnamed(error) : CreateScratchBeside(singleFile, error);
        if (fd < 0) return "cannot write the text of the pages aside: " + error;
        file = ::fdopen(fd, "w+b");
        if (file != nullptr) return {};
        const int failed = errno;
        ::close(fd);
        return "cannot write the text of the pages aside: " + std::string(std::strerror(failed));
    }

    void Append(std::string_view text) {
        if (failure == 0 && std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            failure = errno;
        }
        size += text.size();
    }

    [[nodiscard]] std::uint64_t Size() const { return size; }

    // Copies `length` bytes from `offset` on to `out`; empty on success, else why not.
    std::string CopyTo(std::FILE* out, std::uint64_t offset, std::uint64_t length) {
        if (failure == 0 &&
            (std::fflush(file) != 0 || ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)) {
            failure = errno;
        }
        std::array<char, 65536> buffer{};
        while (failure == 0 && length > 0) {
            const std::size_t want = std::min<std::uint64_t>(length, buffer.size());
            const std::size_t got  = std::fread(buffer.data(), 1, want, file);
            if (got == 0) {
                failure = std::ferror(file) != 0 ? errno : EIO;
                break;
            }
            if (std::fwrite(buffer.data(), 1, got, out) != got) return std::strerror(errno);
            length -= got;
        }
        return Error();
    }

    // Empty while every write and read of the spool has succeeded, else why not.
    [[nodiscard]] std::string Error() const {
        return failure == 0 ? std::string()
                            : "cannot write the text of the pages aside: " +
                                  std::string(std::strerror(failure));
    }

  private:
    std::FILE* file    = nullptr;
    std::uint64_t size = 0;
    int failure        = 0;
};

// What the site keeps of one page.
struct SitePage {
    const PageVisit* visit = nullptr;
    std::string slug;              // file name without extension
    std::uint64_t textStart  = 0;  // its text in the spool
    std::uint64_t textLength = 0;
    std::string title;
    std::string pictures;    // what the pictures it shows show, as their descriptions say
    std::string readerLink;  // the reader page started on this page; empty without one
    // Each link's name: the words drawn after its digit on its row; empty for none.
    std::array<std::string, 10> linkNames{};
    std::vector<std::string> words;  // the words of its text, folded for the search
};

// A page's title: its first row up to the end of its first sentence.
std::string ShortTitle(std::string row) {
    for (std::size_t at = 0; (at = row.find_first_of(".!?", at)) != std::string::npos; ++at) {
        if (at + 1 < row.size() && row[at + 1] == ' ') return row.substr(0, at + 1);
    }
    return row;
}

// Names each link by the words the page draws right after the link's digit on the row the
// link is defined on, up to the next link or the row's end: "#t1P1#1 Do lesa".
class LinkNamer {
  public:
    void Add(const WatchedEvent& event) {
        if (event.kind == PageEvent::Kind::Link) {
            End();
            digit   = event.code;
            row     = event.row;
            pending = true;
            return;
        }
        if (event.kind == PageEvent::Kind::LineEnd) End();
        if (!pending || event.kind != PageEvent::Kind::Character || event.pastEnd) return;
        if (event.row != row) {
            End();
            return;
        }
        if (!numberSeen) {
            if (event.code == '0' + digit) {
                numberSeen = true;
            } else if (event.code != ' ') {
                End();  // no number right after the link: it names nothing
            }
            return;
        }
        name += static_cast<char>(event.code);
    }
    // At the page's end: the names in UTF-8.
    std::array<std::string, 10> Finish() {
        End();
        return std::exchange(names, {});
    }

  private:
    void End() {
        if (!pending) return;
        // A later definition of a digit is the one followed: its name, or none, counts.
        names[digit] = Trimmed(BookTextToUtf8(name));
        pending      = false;
        numberSeen   = false;
        name.clear();
    }
    // Without the blanks and the marks that set a name off its number ("1) Dál" is "Dál"), and
    // up to a gap of blanks, which parts it from the next item on the row.
    static std::string Trimmed(const std::string& text) {
        const std::size_t first = text.find_first_not_of(" .):-=>|");
        if (first == std::string::npos) return {};
        std::string name = text.substr(first, text.find("  ", first) - first);
        return name.substr(0, name.find_last_not_of(' ') + 1);
    }

    std::array<std::string, 10> names{};
    std::string name;
    std::uint8_t digit = 0;
    std::uint8_t row   = 0;
    bool pending       = false;
    bool numberSeen    = false;
};

// A file name for a page that stays one across case-blind file systems and needs no escaping
// in a URL: "tExTy/sUb/p5" becomes "page-tExTy_sUb_p5", with a number added on a clash.
std::string PageSlug(const std::string& path, std::set<std::string>& taken) {
    std::string slug = "page-";
    for (const char c : path) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        slug += plain ? c : c == '/' ? '_' : '-';
    }
    std::string unique = slug;
    for (int n = 2; taken.contains(AsciiLower(unique)); ++n) {
        unique = slug + "-" + std::to_string(n);
    }
    taken.insert(AsciiLower(unique));
    return unique;
}

constexpr const char* kStyle = R"(<style>
body { margin: 0; background: #111; color: #ddd; font-family: sans-serif; }
main { max-width: 960px; margin: 0 auto; padding: 8px; }
.screen { display: block; width: 100%; height: auto; aspect-ratio: 4 / 3; image-rendering: pixelated; }
pre { white-space: pre-wrap; font-size: 1rem; }
a { color: #8cf; }
ul { list-style: none; padding: 0; }
.links li, .site a { display: flex; align-items: center; min-height: 44px; }
.links a { display: flex; align-items: center; gap: .4em; min-height: 44px; flex: 1; }
.site { display: flex; gap: 1.5em; }
.site button { min-height: 44px; background: #111; color: #8cf; border: 1px solid #8cf; border-radius: 3px; font: inherit; }
kbd { display: inline-block; min-width: 1.2em; padding: 0 .2em; border: 1px solid #888; border-radius: 3px; text-align: center; }
</style>
)";

// Digit keys follow the link of that digit, Esc goes to the start page: the reader's keys.
constexpr const char* kKeyScript = R"(<script>
document.addEventListener("keydown", function (event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  var key = event.key === "Escape" ? "Escape" : (/^[0-9]$/.test(event.key) ? event.key : null);
  if (key === null) return;
  var link = document.querySelector('a[data-key="' + key + '"]');
  if (!link) return;
  event.preventDefault();
  window.location.href = link.href;
});
</script>
)";

// Every interface text carries the name of its field (data-ui, or data-ui-label for an
// aria-label); the page holds the texts of both languages, and this script shows the one the
// reader chose on the switch (kept as the web app keeps it), else the browser's language.
// Without JavaScript the page stays in the language it was written in, and the switch hidden.
constexpr const char* kLanguageScript = R"(<script>
(function () {
  "use strict";
  var texts = JSON.parse(document.getElementById("ui-texts").textContent);
  var chosen = null;
  try { chosen = localStorage.getItem("ctecka-language"); } catch (e) {}
  var language = texts[chosen] ? chosen : (/^cs\b/i.test(navigator.language || "") ? "cs" : "en");
  var toggle = document.getElementById("ui-language");
  function show() {
    var text = texts[language], other = language === "cs" ? "en" : "cs";
    document.querySelectorAll("[data-ui]").forEach(function (element) {
      element.textContent = text[element.getAttribute("data-ui")];
      element.lang = language;
    });
    document.querySelectorAll("[data-ui-label]").forEach(function (element) {
      element.setAttribute("aria-label", text[element.getAttribute("data-ui-label")]);
      element.lang = language;
    });
    if (document.documentElement.hasAttribute("data-ui-page")) document.documentElement.lang = language;
    toggle.textContent = texts[other].languageName;
    toggle.lang = other;
    toggle.hidden = false;
  }
  toggle.addEventListener("click", function () {
    language = language === "cs" ? "en" : "cs";
    try { localStorage.setItem("ctecka-language", language); } catch (e) {}
    show();
  });
  show();
})();
</script>
)";

// The texts of a page's interface by field, as the language script reads them.
nlohmann::json InterfaceTexts(const SiteText& text) {
    return {{"languageName", text.languageName},
            {"startPage", text.startPage},
            {"allPages", text.allPages},
            {"readFromHere", text.readFromHere},
            {"readInReader", text.readInReader},
            {"readerStops", text.readerStops},
            {"pageMissing", text.pageMissing},
            {"pageText", text.pageText},
            {"links", text.links},
            {"siteLinks", text.siteLinks}};
}

// Both languages' texts, for the script; "</" is written "<\/" so that no text ends the script.
std::string LanguageSwitchData(const SiteText& text) {
    const SiteText& other = OtherSiteText(text);
    std::string json      = nlohmann::json{{text.language, InterfaceTexts(text)},
                                      {other.language, InterfaceTexts(other)}}
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    for (std::size_t at = json.find("</"); at != std::string::npos; at = json.find("</", at)) {
        json.insert(at + 1, "\\");
    }
    return "<script type=\"application/json\" id=\"ui-texts\">" + json + "</script>\n";
}

// The interface text `field` in its language, inside the book's Czech, named for the script.
std::string Interface(const SiteText& text, const char* field, const char* tag = "span") {
    return std::string("<") + tag + " lang=\"" + text.language + "\" data-ui=\"" + field + "\">" +
           InterfaceTexts(text)[field].get<std::string>() + "</" + tag + ">";
}

// The attributes of an element named by the interface text `field`.
std::string InterfaceLabel(const SiteText& text, const char* field) {
    return std::string(" lang=\"") + text.language + "\" aria-label=\"" +
           InterfaceTexts(text)[field].get<std::string>() + "\" data-ui-label=\"" + field + "\"";
}

// The head of a page in the book's language; `title` is the page's own or, with `titleField`,
// the interface text of that name, and the page is then the site's own.
std::string HtmlHead(const std::string& title, const SiteText* text = nullptr,
                     const char* titleField = nullptr) {
    const std::string open =
        titleField ? std::string("<html lang=\"") + text->language + "\" data-ui-page>"
                   : std::string("<html lang=\"cs\">");
    const std::string shownTitle = titleField ? std::string("<title data-ui=\"") + titleField +
                                                    "\">" + HtmlEscaped(title) + "</title>"
                                              : "<title>" + HtmlEscaped(title) + "</title>";
    return "<!DOCTYPE html>\n" + open +
           "\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
           shownTitle + "\n" + kStyle + "</head>\n<body>\n<main>\n";
}

std::string HtmlFoot(const SiteText& text) {
    const SiteText& other = OtherSiteText(text);
    return "<nav class=\"site\"" + InterfaceLabel(text, "siteLinks") +
           ">\n<a href=\"index.html\" data-key=\"Escape\"><kbd>Esc</kbd>&nbsp;" +
           Interface(text, "startPage") + "</a>\n<a href=\"pages.html\">" +
           Interface(text, "allPages") +
           "</a>\n<button type=\"button\" id=\"ui-language\" lang=\"" + other.language +
           "\" hidden>" + other.languageName + "</button>\n</nav>\n</main>\n" + kKeyScript +
           LanguageSwitchData(text) + kLanguageScript + "</body>\n</html>\n";
}

std::string LinkItem(const SitePage& page, const PageLink& link,
                     const std::map<FileId, const SitePage*>& byFile, const SiteText& text) {
    const std::string key  = "<kbd>" + std::to_string(link.digit) + "</kbd> ";
    const auto target      = byFile.find(link.file);
    const std::string& own = page.linkNames[link.digit];
    if (link.path.empty() || target == byFile.end()) {
        const std::string name = own.empty() ? BookTextToUtf8(link.target) : own;
        return "<li>" + key + HtmlEscaped(name) + " " + Interface(text, "pageMissing", "em") +
               "</li>\n";
    }
    const std::string& name = own.empty() ? target->second->title : own;
    return "<li><a href=\"" + target->second->slug + ".html\" data-key=\"" +
           std::to_string(link.digit) + "\">" + key + HtmlEscaped(name) + "</a></li>\n";
}

// The HTML of a page up to its text: its title as heading, and as the screen's alternative
// where no picture it shows is described.
std::string PageHtmlStart(const SitePage& page, const SiteText& text) {
    std::string html = HtmlHead(page.title);
    html += "<h1>" + HtmlEscaped(page.title) + "</h1>\n";
    const std::string& alt = page.pictures.empty() ? page.title : page.pictures;
    html += "<img class=\"screen\" src=\"" + page.slug +
            ".png\" width=\"320\" height=\"200\" alt=\"" + HtmlEscaped(alt) + "\">\n";
    if (!page.readerLink.empty()) {
        html += "<p><a href=\"" + page.readerLink + "\">" + Interface(text, "readFromHere") +
                "</a></p>\n";
    }
    if (page.visit->stop) {
        html += "<p><strong>" + Interface(text, "readerStops") + "</strong> " +
                HtmlEscaped(page.visit->stop->Summary()) + "</p>\n";
    }
    return html + "<section" + InterfaceLabel(text, "pageText") + "><pre lang=\"cs\">";
}

std::string PageHtmlEnd(const SitePage& page, const std::map<FileId, const SitePage*>& byFile,
                        const SiteText& text) {
    std::string html                  = "</pre></section>\n";
    const std::vector<PageLink> links = LinksOf(*page.visit);
    if (!links.empty()) {
        html += "<nav" + InterfaceLabel(text, "links") + ">\n<ul class=\"links\" lang=\"cs\">\n";
        for (const PageLink& link : links) html += LinkItem(page, link, byFile, text);
        html += "</ul>\n</nav>\n";
    }
    return html + HtmlFoot(text);
}

std::string IndexHtml(const std::vector<SitePage>& pages, const SiteText& text) {
    std::string html = HtmlHead(text.allPages, &text, "allPages") + "<h1 data-ui=\"allPages\">" +
                       text.allPages + "</h1>\n";
    if (!pages.empty() && !pages.front().readerLink.empty()) {
        html += "<p><a href=\"" + pages.front().readerLink + "\">" +
                Interface(text, "readInReader") + "</a></p>\n";
    }
    html += "<ul class=\"links\" lang=\"cs\">\n";
    for (const SitePage& page : pages) {
        html += "<li><a href=\"" + page.slug + ".html\">" + HtmlEscaped(page.title) +
                "</a> <small>" + HtmlEscaped(BookTextToUtf8(page.visit->path)) + "</small></li>\n";
    }
    return html + "</ul>\n" + HtmlFoot(text);
}

// Keeps what the site needs of each page while the reader shows it: its text goes into the
// spool, its screen into its PNG.
class SiteWatcher final : public PageWatcher {
  public:
    // Without a site (a single file alone) no screens are written; the words of the pages are
    // gathered only when `withWords`.
    SiteWatcher(ScreenEncoder* out, TextSpool& spool, PictureDescriptions known, bool withWords)
        : screens(out), texts(spool), descriptions(std::move(known)), keepWords(withWords) {}

    void PageBegins(const PageVisit& /*visit*/) override {
        textStart = texts.Size();
        textBegun = false;
        shownPictures.clear();
        described.clear();
        lastPicture.clear();
        layout.emplace([this](std::string_view line) {
            // Empty rows above the first text are not printed.
            if (!textBegun && line.find_first_not_of(" \n") == std::string_view::npos) return;
            textBegun = true;
            texts.Append(HtmlEscaped(line));
        });
    }
    void Picture(const WatchedPicture& picture) override {
        // A page may draw one picture many times: its file is looked up once in a row.
        if (picture.name == lastPicture) return;
        lastPicture = picture.name;
        if (std::string path = BookPath(picture.name); !path.empty()) {
            Describe(path);
            bookPaths.insert(std::move(path));
        }
    }
    void Event(const WatchedEvent& event) override {
        layout->Add(event);
        linkNamer.Add(event);
        if (keepWords) words.Add(event);
    }
    void PageEnds(const PageVisit& visit) override {
        layout->Finish();
        std::array<std::string, 10> linkNames = linkNamer.Finish();
        std::vector<std::string> pageWords    = words.Finish();
        if (!visit.Opened() || !error.empty()) return;
        if (visit.stop && visit.stop->readFailure) {
            error      = visit.stop->readFailure->Message();
            readFailed = true;
            return;
        }
        SitePage page;
        page.slug       = pages.empty() ? "index" : PageSlug(visit.path, taken);
        page.textStart  = textStart;
        page.textLength = texts.Size() - textStart;
        if (pages.empty()) startLine = layout->FirstLine();
        page.title = ShortTitle(layout->FirstLine());
        if (page.title.empty()) page.title = BookTextToUtf8(visit.path);
        page.pictures  = std::exchange(shownPictures, {});
        page.linkNames = std::move(linkNames);
        page.words     = std::move(pageWords);
        bookPaths.insert(visit.path);
        if (screens != nullptr) error = screens->Add(page.slug + ".png");
        if (error.empty()) error = texts.Error();
        pages.push_back(std::move(page));
    }

    std::vector<SitePage> pages;
    std::string startLine;  // the start page's first row
    std::string error;
    bool readFailed = false;  // `error` is a file of the book the system cannot read
    // Every file of the book that the pages shown opened.
    std::set<std::string> bookPaths;

  private:
    // Adds the description of the picture at `path` to the page's, once a page.
    void Describe(const std::string& path) {
        const auto found = descriptions.find(PictureKey(path));
        if (found == descriptions.end() || described.contains(found->first)) return;
        described.insert(found->first);
        shownPictures += (shownPictures.empty() ? "" : "; ") + found->second;
    }

    ScreenEncoder* screens;
    TextSpool& texts;
    PictureDescriptions descriptions;
    std::string shownPictures;
    std::set<std::string> described;  // of this page
    std::set<std::string> taken{"index", "pages"};
    std::optional<PageTextLayout> layout;
    LinkNamer linkNamer;
    bool keepWords;
    SearchWords words;
    std::uint64_t textStart = 0;
    bool textBegun          = false;
    std::string lastPicture;
};

}  // namespace

ExportResult ExportBook(const std::string& bookPath, const std::string& outPath, Progress& progress,
                        bool replaceOwnFiles) {
    WatchedRun run;
    return ExportBook(run, bookPath, outPath, progress, replaceOwnFiles);
}

ExportResult ExportBook(WatchedRun& run, const std::string& bookPath, const std::string& outPath,
                        Progress& progress, bool replaceOwnFiles) {
    return ExportBook(run, bookPath, outPath, progress,
                      ExportOptions{.replaceOwnFiles = replaceOwnFiles});
}

namespace {

// Writes `text` to `out`; empty on success, else why not.
std::string PutText(std::FILE* out, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return std::strerror(errno);
    return {};
}

// The names that start-up opens, whose files the reader page needs as well as the pages'.
using book::kStartUpFiles;

// The text of every page with its heading, for the single file: for search engines and readers
// without JavaScript.
std::string PutPageTexts(std::FILE* out, const std::vector<SitePage>& pages, TextSpool& spool,
                         const SiteText& text) {
    std::string error = PutText(out, std::string("<section lang=\"") + text.language +
                                         "\" aria-label=\"" + text.pagesTexts + "\">\n");
    for (const SitePage& page : pages) {
        if (error.empty()) {
            error = PutText(
                out, "<h2 lang=\"cs\">" + HtmlEscaped(page.title) + "</h2>\n<pre lang=\"cs\">");
        }
        if (error.empty()) error = spool.CopyTo(out, page.textStart, page.textLength);
        if (error.empty()) error = PutText(out, "</pre>\n");
    }
    return error.empty() ? PutText(out, "</section>\n") : error;
}

// A static page: its heading, its screen with its title as the alternative, its text and links.
std::string PutStaticPage(std::FILE* out, const SitePage& page,
                          const std::map<FileId, const SitePage*>& byFile, TextSpool& spool,
                          const SiteText& text) {
    std::string error = PutText(out, PageHtmlStart(page, text));
    if (error.empty()) error = spool.CopyTo(out, page.textStart, page.textLength);
    if (error.empty()) error = PutText(out, PageHtmlEnd(page, byFile, text));
    return error;
}

// The files of the reader page beside the static ones.
std::string WriteReaderFiles(SiteFolder& site, const ReaderPage& reader) {
    std::string error = site.WriteFileBy(
        kReaderPageName, [&](std::FILE* out) { return WriteReaderPage(out, reader); });
    if (error.empty()) {
        error = site.WriteFileBy(kBookScriptName, [&](std::FILE* out) {
            return WriteBookScript(out, reader.bookPaths);
        });
    }
    for (const char* name : kReaderSiteFiles) {
        if (!error.empty()) break;
        error = site.WriteFileBy(
            name, [&](std::FILE* out) { return CopyWebReaderFile(reader.webReader, name, out); });
    }
    return error;
}

}  // namespace

ExportResult ExportBook(WatchedRun& run, const std::string& bookPath, const std::string& outPath,
                        Progress& progress, const ExportOptions& options) {
    ExportResult result;
    if (!WatchedRun::OpenBook(bookPath)) {
        return {.exitCode = 2,
                .error = Filled(Translated("cannot open the book folder %s: "), bookPath.c_str()) +
                         std::strerror(errno)};
    }
    if (const auto stop = RunCatchingEnd(run, [] { StartUp(); })) {
        if (stop->readFailure) return {.exitCode = 2, .error = stop->readFailure->Message()};
        return {.exitCode = 2,
                .error    = Translated("the reader cannot start this book: ") + stop->Summary()};
    }
    std::optional<SiteFolder> site;
    if (!outPath.empty()) {
        site.emplace();
        if (std::string error = site->Begin(outPath, options.replaceOwnFiles); !error.empty()) {
            return {.exitCode = site->OutputFailed() ? kOutputError : 2, .error = std::move(error)};
        }
    }
    TextSpool spool;
    if (std::string error = spool.Open(site ? &*site : nullptr, options.singleFile);
        !error.empty()) {
        return {.exitCode = kOutputError, .error = std::move(error)};
    }

    std::optional<ScreenEncoder> screens;
    if (site) screens.emplace(*site, options.screenThreads);
    SiteWatcher watcher(screens ? &*screens : nullptr, spool, ReadPictureDescriptions(bookPath),
                        options.keepIndex);
    const std::vector<PageVisit> visits = WalkBook(run, progress, &watcher);
    if (watcher.error.empty() && screens) watcher.error = screens->Finish();
    if (!watcher.error.empty()) {
        return {.exitCode = watcher.readFailed ? 2 : kOutputError, .error = watcher.error};
    }
    std::vector<SitePage>& pages = watcher.pages;
    const bool withReader        = !options.webReader.empty();

    // The visits are complete now: tie each page to its visit and to the pages it links to.
    std::map<FileId, const SitePage*> byFile;
    std::size_t next = 0;
    for (const PageVisit& visit : visits) {
        if (!visit.Opened()) continue;
        SitePage& page = pages[next++];
        page.visit     = &visit;
        byFile.emplace(visit.file, &page);
        if (withReader) {
            const std::string_view name = visit.name;
            page.readerLink = name.starts_with("TEXTY\\") ? ReaderPageLink(name.substr(6))
                                                          : std::string(kReaderPageName);
        }
    }
    for (const SitePage& page : pages) {
        if (page.visit->stop) {
            result.warnings.push_back(BookTextToUtf8(page.visit->path) + ": " +
                                      Translated("the reader stops on this page: ") +
                                      page.visit->stop->Summary());
        }
        for (const PageLink& link : LinksOf(*page.visit)) {
            if (link.path.empty() || !byFile.contains(link.file)) {
                result.warnings.push_back(
                    BookTextToUtf8(page.visit->path) + ": " +
                    Filled(Translated("link %d leads to %s, which cannot be opened"), link.digit,
                           BookTextToUtf8(link.pageName).c_str()));
            }
        }
        if (!site) continue;
        const std::string error = site->WriteFileBy(page.slug + ".html", [&](std::FILE* out) {
            return PutStaticPage(out, page, byFile, spool, *options.siteText);
        });
        if (!error.empty()) return {.exitCode = kOutputError, .error = error};
    }

    ReaderPage reader{.title     = pages.empty() ? std::string() : pages.front().title,
                      .webReader = options.webReader};
    for (const std::string_view name : kStartUpFiles) {
        watcher.bookPaths.insert(BookPath(std::string(name)));
    }
    watcher.bookPaths.erase("");
    reader.bookPaths.assign(watcher.bookPaths.begin(), watcher.bookPaths.end());
    std::string error;
    if (site) {
        error = site->WriteText("pages.html", IndexHtml(pages, *options.siteText));
        if (error.empty() && withReader) error = WriteReaderFiles(*site, reader);
    }
    if (error.empty() && !options.singleFile.empty()) {
        reader.selfContained  = true;
        reader.writePageTexts = [&](std::FILE* out) {
            return PutPageTexts(out, pages, spool, *options.siteText);
        };
        // Written whole, replacing a link of its name rather than writing through it.
        error = output::WriteWholeFile(
            options.singleFile, 0644, [&](std::FILE* out) { return WriteReaderPage(out, reader); });
        if (!error.empty()) {
            error =
                Filled(Translated("cannot write %s"), options.singleFile.c_str()) + ": " + error;
        }
    }
    if (error.empty() && site) error = site->Finish();
    if (!error.empty()) return {.exitCode = kOutputError, .error = error};
    result.pages = pages.size();
    result.title = pages.empty() ? std::string() : watcher.startLine;
    for (SitePage& page : pages) {
        if (!options.keepIndex) break;
        result.index.push_back({.file       = page.slug + ".html",
                                .readerLink = page.readerLink,
                                .title      = page.title,
                                .words      = std::move(page.words)});
    }
    result.exitCode = result.warnings.empty() ? 0 : 1;
    return result;
}

}  // namespace ctecka::kit
