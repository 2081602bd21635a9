/*
 * Exports a collection of books as one static site: a folder for each book, and around them a
 * catalogue, search files, a sitemap and a record. ExportCollection hashes the books, carries over
 * the folders of those the record in OUT knows unchanged, and exports the others, normally each in
 * a forked process that sends its result back through a pipe in the same lines the record keeps. A
 * word's number holds only within one WordTable, so words travel as text and are numbered again on
 * arrival. All writing lies between Begin and Finish of one SiteFolder, and an output error
 * returns before Finish.
 */
#include "kit/booktools/collection_export.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

#include "kit/booktools/book_export.h"
#include "kit/booktools/collection_books.h"
#include "kit/booktools/collection_search.h"
#include "kit/booktools/page_text.h"
#include "kit/booktools/reader_page.h"
#include "kit/booktools/site_folder.h"
#include "kit/booktools/site_text.h"
#include "kit/booktools/watched_run.h"
#include "l10n/translate.h"
#include "runtime/ascii.h"
#include "runtime/book_layout.h"
#include "runtime/exit_codes.h"
#include "runtime/text_search.h"
#include "version/version.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;

// The endings of the names of archives and disk images that a collection's folder may hold.
constexpr std::array kBookFileEndings = {".zip",    ".7z",  ".tar", ".tgz", ".tar.gz", ".tar.bz2",
                                         ".tar.xz", ".rar", ".lzh", ".lha", ".arj",    ".cab",
                                         ".iso",    ".img", ".ima", ".dsk", ".vfd",    ".cpio"};

// Goes by the name alone, in any ASCII case: "KNIHA.ZIP" counts, whatever is in it.
bool IsBookFileName(const std::string& name) {
    const std::string lower = AsciiLower(name);
    return std::any_of(kBookFileEndings.begin(), kBookFileEndings.end(),
                       [&](const char* ending) { return lower.ends_with(ending); });
}

// The start page's name may be in any ASCII case, as on a DOS disk, but a folder of that name does
// not count. A folder that cannot be listed is taken as holding none.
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
    // A folder with a start page is itself one book and is not searched further, so an archive
    // lying among a book's files is not listed as another book.
    if (HoldsStartPage(folder)) {
        books.push_back(folder.string());
        return;
    }
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().starts_with('.')) entries.push_back(*it);
    }
    // A directory is listed in no particular order. Sorting gives the same order of books on each
    // run, and with it the same numbers where BookSlug has to tell equal names apart.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        // Links are not followed into: a collection holds its books itself.
        if (entry.is_symlink(error)) continue;
        // This test looks through links, so the one for a link has to come before it.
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
    // A path that ends in a slash has an empty last part: for "knihy/a/" the name "a" comes from
    // the parent path.
    if (name.empty()) name = fs::path(path).lexically_normal().parent_path().filename().string();
    const std::string lower = AsciiLower(name);
    for (const char* ending : kBookFileEndings) {
        // A name that is nothing but an ending, such as ".zip", is kept whole, so the stem does
        // not become empty.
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
            // A run of other characters becomes one dash, and none is put at the start. The text
            // is taken byte by byte, so a UTF-8 letter outside ASCII is such a run: "Můj dům.zip"
            // gives "m-j-d-m".
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    // A name with no plain character at all becomes "book", and one that would meet a file of the
    // site itself gets "book" put before it.
    if (slug.empty() || IsSiteFileName(slug)) slug = "book" + slug;
    std::string unique = slug;
    // Numbers start at 2: "kniha", then "kniha-2", "kniha-3". A name that the site folder keeps is
    // passed over as well, not only those given to other books.
    for (int n = 2; taken.contains(unique) || site.Keeps(unique); ++n) {
        unique = slug + "-" + std::to_string(n);
    }
    taken.insert(unique);
    return unique;
}

// The catalogue's pictures are marked up as 320 by 200, and this style stretches them to 4:3 with
// hard pixel edges.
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

// Czech has one form for 2 to 4 and another from 5 up, hence three texts. The one for a single
// page is used as it stands, with no number put before it.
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
        // A failed book has no folder in the site, so it is listed with its reason and without a
        // link or picture.
        if (!book.error.empty()) {
            html += "<li class=\"failed\">" + name + " " + text.notWritten + " " +
                    HtmlEscaped(book.error) + "</li>\n";
            continue;
        }
        // The folder goes into the markup unescaped, which holds as long as folder names have only
        // the characters BookSlug lets through: a to z, digits and dashes.
        html += "<li><a href=\"" + book.folder + "/index.html\"><img src=\"" + book.folder +
                "/index.png\" width=\"320\" height=\"200\" alt=\"\">" + name + "</a> " +
                PagesText(book.pages, text) + "</li>\n";
    }
    // The script stands after the form and the result elements, so these exist by the time it
    // runs.
    return html + "</ul>\n</main>\n<script src=\"search.js\"></script>\n</body>\n</html>\n";
}

std::string XmlEscaped(const std::string& text) {
    return HtmlEscaped(text);
}

std::string PutSitemap(std::FILE* file, const std::vector<CatalogueBook>& books,
                       const std::string& siteUrl) {
    FileText out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    const auto add = [&](const std::string& path) {
        // Nothing is put between the two parts, so `siteUrl` has to end with its slash. The page
        // addresses come from each book's index, which ExportCollection empties for a failed book,
        // so that such a book adds none.
        out << "<url><loc>" << XmlEscaped(siteUrl + path) << "</loc></url>\n";
    };
    add("index.html");
    for (const CatalogueBook& book : books) {
        for (const IndexedPage& page : book.index) add(book.folder + "/" + page.file);
    }
    out << "</urlset>\n";
    return out.Finish();
}

// --- The content hash of a book -----------------------------------------------------------

// 128 bits over the names and bytes of a book's files: the same files give the same hash, and
// any change of a name or a byte another one.
class ContentHash {
  public:
    // Mixes the bytes as words of eight and then a tail, even an empty one, at the end of each
    // call. The same bytes split over calls in another way therefore give another hash.
    void Add(std::string_view bytes) {
        std::size_t at = 0;
        for (; at + 8 <= bytes.size(); at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, 8);
            Mix(word);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
        // The tail is at most 7 bytes, padded with zeros. Its length is mixed in too, or "a" and
        // "a" followed by a zero byte would hash alike.
        Mix(tail ^ (static_cast<std::uint64_t>(bytes.size() - at) << 59U));
    }
    // A field that cannot run into the next: its length goes before it.
    void AddField(std::string_view bytes) {
        Mix(bytes.size());
        Add(bytes);
    }
    // On false, part of the file may already be mixed in, so the caller has to drop the whole
    // hash.
    bool AddFile(const fs::path& path) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return false;
        std::string buffer(1 << 16, '\0');
        std::uint64_t size = 0;
        // fread fills the buffer unless the file ends or fails, so a file is cut at the same
        // places each time, as Add needs for an equal hash.
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
            Add(std::string_view(buffer.data(), got));
            size += got;
        }
        const bool read = std::ferror(file) == 0;
        std::fclose(file);
        // The size goes in after the bytes, as it is counted while reading.
        Mix(size);
        return read;
    }
    // Two halves of 16 digits and the closing zero make the 33 characters. The state is left as it
    // is, so more could be added afterwards.
    [[nodiscard]] std::string Hex() const {
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx",
                      static_cast<unsigned long long>(Final(a)),
                      static_cast<unsigned long long>(Final(b ^ a)));
        return text;
    }

  private:
    // `bits` has to be from 1 to 63: with 0 the right shift would be by 64, which C++ leaves
    // undefined.
    static std::uint64_t Rotated(std::uint64_t x, unsigned bits) {
        return (x << bits) | (x >> (64U - bits));
    }
    // Spreads each bit of the state over the whole result. Each step can be undone, so two
    // different states stay different.
    static std::uint64_t Final(std::uint64_t x) {
        x = (x ^ (x >> 30U)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27U)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31U);
    }
    void Mix(std::uint64_t word) {
        a = Rotated(a ^ (word * 0x9e3779b97f4a7c15ULL), 31) * 0xff51afd7ed558ccdULL;
        // Takes in the new `a`, so the two lines cannot change places. Any change to this mixing
        // or to the starting values gives books other hashes than the record holds, and they would
        // all be exported again.
        b = Rotated(b + (word * 0xc4ceb9fe1a85ec53ULL), 27) * 0x9e3779b97f4a7c15ULL + a;
    }
    std::uint64_t a = 0x243f6a8885a308d3ULL;
    std::uint64_t b = 0x13198a2e03707344ULL;
};

// The hash of the book at `path`: a file's bytes, or a folder's names and every file's bytes
// (a link as its target's name, and a file's bytes through it). Empty when something of it
// cannot be read.
std::string BookHash(const std::string& path) {
    ContentHash hash;
    std::error_code error;
    const fs::path root(path);
    if (!fs::is_directory(root, error)) {
        // Marks a single file, so that it is told apart from a folder with the same bytes.
        hash.AddField("file");
        return hash.AddFile(root) ? hash.Hex() : std::string();
    }
    std::vector<fs::path> names;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        // Names are taken relative to the book, so where the book lies does not enter the hash.
        // The iterator does not go into linked folders; such a link counts only by its own name
        // and its target's.
        names.push_back(it->path().lexically_relative(root));
    }
    // An empty hash never counts as unchanged in ExportCollection, so a book that cannot be read
    // in full is exported anew instead of carried over.
    if (error) return {};
    // The listing's order may differ between two copies of the same files; the hash must not.
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        const fs::path full = root / name;
        hash.AddField(name.generic_string());
        if (fs::is_symlink(full, error)) hash.AddField(fs::read_symlink(full, error).string());
        if (fs::is_regular_file(full, error) && !hash.AddFile(full)) return {};
        if (error) return {};
    }
    return hash.Hex();
}

// --- The record of the books written -------------------------------------------------------

// The record's lines are fields parted by tabs; a field's own tabs, line ends and backslashes
// are escaped.
std::string Field(std::string_view text) {
    // Fields undoes this. Without it a tab in a title would start a new field, and a line end a
    // new line of the record.
    std::string field;
    for (const char c : text) {
        switch (c) {
            case '\\':
                field += "\\\\";
                break;
            case '\t':
                field += "\\t";
                break;
            case '\n':
                field += "\\n";
                break;
            case '\r':
                field += "\\r";
                break;
            default:
                field += c;
        }
    }
    return field;
}

std::vector<std::string> Fields(std::string_view line) {
    // There is at least one field, even for an empty line, so a caller may look at the first
    // without a test. Two tabs in a row give an empty field between them.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            // Any other character after a backslash stands for itself, which covers the escaped
            // backslash. A lone backslash at the end of a line is kept by the branch below.
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// RecordedBooks drops a record whose first line differs from this, so a change to the form of the
// lines needs another number here.
constexpr const char* kRecordHeading = "ctecka-kit collection record 1";

// The lines of one book, as the record keeps them and a worker hands them over.
std::string BookLines(const CatalogueBook& book, const WordTable& words) {
    // The record needs the absolute place, which stays the same however the book is named on the
    // command line. A worker does not know it and sends the path it was given; TakeBook puts the
    // real values back.
    const std::string& path = book.place.empty() ? book.path : book.place;
    std::string lines       = "book\t" + Field(path) + "\t" + Field(book.folder) + "\t" +
                        Field(book.hash) + "\t" + Field(book.title) + "\t" +
                        std::to_string(book.pages) + "\n";
    if (!book.error.empty()) lines += "error\t" + Field(book.error) + "\n";
    for (const std::string& warning : book.warnings) lines += "warning\t" + Field(warning) + "\n";
    for (const IndexedPage& page : book.index) {
        lines += "page\t" + Field(page.file) + "\t" + Field(page.readerLink) + "\t" +
                 Field(page.title) + "\t";
        for (std::size_t i = 0; i < page.words.size(); ++i) {
            // Words are written out, not their numbers, which mean nothing to another table. They
            // need no escaping, being plain letters parted by single spaces.
            lines += (i == 0 ? "" : " ") + words.Word(page.words[i]);
        }
        lines += "\n";
    }
    return lines;
}

// A word as the search folds them: letters a to z alone.
bool IsFoldedWord(std::string_view word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Reads the lines of BookLines into `books`, the words into `words`; false at a line that
// BookLines does not write.
class BookLineReader {
  public:
    // The reader holds references, so both must outlive it. Between lines its state is the last
    // book in `books`: the lines that follow a "book" line add to that one.
    BookLineReader(std::vector<CatalogueBook>& into, WordTable& table)
        : books(into), words(table) {}
    bool Read(std::string_view line) {
        const std::vector<std::string> fields = Fields(line);
        const std::string& kind               = fields[0];
        if (kind == "book" && fields.size() == 6) {
            CatalogueBook& book = books.emplace_back();
            // What BookLines wrote here is the place when it had one; RecordedBooks uses it as the
            // key to find the book again.
            book.path           = fields[1];
            book.folder         = fields[2];
            book.hash           = fields[3];
            book.title          = fields[4];
            book.pages          = std::strtoull(fields[5].c_str(), nullptr, 10);
            return true;
        }
        // An error, warning or page line with no book line before it has nothing to belong to.
        if (books.empty()) return false;
        CatalogueBook& book = books.back();
        if (kind == "error" && fields.size() == 2) {
            book.error = fields[1];
        } else if (kind == "warning" && fields.size() == 2) {
            book.warnings.push_back(fields[1]);
        } else if (kind == "page" && fields.size() == 5) {
            IndexedPage& page = book.index.emplace_back(
                IndexedPage{.file = fields[1], .readerLink = fields[2], .title = fields[3]});
            // Steps over the words between spaces: "ab cd" gives 0 to 2, then 3 to 5, and ends as
            // the next start, 6, is past the end. An empty field gives no word.
            for (std::size_t start = 0, end = 0; start < fields[4].size(); start = end + 1) {
                end = std::min(fields[4].find(' ', start), fields[4].size());
                const std::string_view word =
                    std::string_view(fields[4]).substr(start, end - start);
                if (IsFoldedWord(word)) page.words.push_back(words.Id(word));
            }
        } else {
            return false;
        }
        return true;
    }

  private:
    std::vector<CatalogueBook>& books;
    WordTable& words;
};

// What the record needs to be of use: the same kit, books opened in the same way and the same
// reader for the browser.
std::string RecordConditions(const CollectionOptions& options) {
    // Each condition is one line, and RecordedBooks compares them as a whole: if one differs, no
    // book is carried over. A new setting that changes what a book's pages look like has to be
    // added here, or old folders would be kept with the old look.
    const std::string& webReader = options.webReader;
    std::string lines = std::string("kit\t") + kVersion + "\nopened\t" + Field(options.openedAs) +
                        "\nlanguage\t" + options.siteText->language + "\n";
    if (webReader.empty()) return lines + "reader\tnone\n";
    ContentHash hash;
    for (const char* name :
         {kWebReaderScript, kWebReaderWasm, kAppPage, kAppScript, kAppStyle, kAppIcon}) {
        // The reader's files are hashed by name and content, so replacing one of them has the
        // books written again.
        hash.AddField(name);
        if (!hash.AddFile(fs::path(webReader) / name)) return lines + "reader\tunreadable\n";
    }
    return lines + "reader\t" + hash.Hex() + "\n";
}

// Whether `folder` is a name BookSlug could have given.
bool IsSlug(const std::string& folder) {
    // The folder names in the record are read from a file and become paths in the site. Letters,
    // digits and dashes leave no slash or dot, so such a name stays directly inside it.
    return !folder.empty() && !IsSiteFileName(folder) &&
           std::all_of(folder.begin(), folder.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

// The books an earlier export wrote to OUT, by their paths, when its record is one of this kit
// and these options; each with its folder still there.
std::map<std::string, CatalogueBook> RecordedBooks(const std::string& outPath,
                                                   const std::string& conditions,
                                                   const SiteFolder& site, WordTable& words) {
    std::ifstream in(outPath + "/" + kCollectionRecordName, std::ios::binary);
    std::string line;
    // With no record, or one of another form, nothing is known of earlier books and all are
    // exported.
    if (!std::getline(in, line) || line != kRecordHeading) return {};
    std::string heading;
    // Counts the lines of the conditions to know how many to read back before the first book line.
    const auto lines = std::count(conditions.begin(), conditions.end(), '\n');
    for (std::ptrdiff_t i = 0; i < lines && std::getline(in, line); ++i) heading += line + "\n";
    if (heading != conditions) return {};
    std::vector<CatalogueBook> books;
    BookLineReader reader(books, words);
    while (std::getline(in, line)) {
        // One line that cannot be read gives up the whole record; the cost is only that the books
        // are exported again.
        if (!reader.Read(line)) return {};
    }
    std::map<std::string, CatalogueBook> recorded;
    std::set<std::string> folders;
    for (CatalogueBook& book : books) {
        // The folder is claimed last, by a book that meets all the other conditions. A second book
        // with the same folder is left out, so no two are carried into one place.
        if (book.error.empty() && !book.hash.empty() && IsSlug(book.folder) &&
            site.HadFolder(book.folder) && folders.insert(book.folder).second) {
            std::string path = book.path;
            recorded.emplace(std::move(path), std::move(book));
        }
    }
    return recorded;
}

std::string PutRecord(std::FILE* file, const std::string& conditions,
                      const std::vector<CatalogueBook>& books, const WordTable& words) {
    FileText out(file);
    out << kRecordHeading << "\n" << conditions;
    for (const CatalogueBook& book : books) {
        // A failed book is left out, so the next export tries it again.
        if (book.error.empty()) out << BookLines(book, words);
    }
    return out.Finish();
}

// --- Books exported in processes of their own ---------------------------------------------

// The processors this process may run on.
unsigned Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Honours a limit on the processors this process may use, which the count of the machine's
    // cores would miss. The call can fail on a machine with more processors than the set has room
    // for; the other count may be 0 when unknown, hence the least of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

// Runs `work(i)` for each i below `count` on at most `threads` threads.
void OnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    // Each thread takes the next number until they run out, so long and short items even out.
    // `work` runs on several threads at once and must touch only what belongs to its own number.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> running;
    for (unsigned t = 0; t < std::min<std::size_t>(threads, count); ++t) {
        running.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) work(i);
        });
    }
    // All threads have ended on return. This matters to ExportCollection, which forks later: a
    // fork copies only the calling thread, and a lock held by another would stay locked in the
    // child.
    for (std::thread& thread : running) thread.join();
}

// What a worker is to export.
struct BookTask {
    std::size_t book = 0;  // in the catalogue
    std::string path{};
    std::string folder{};
};

// Exports one book into `site/folder`: the lines of the book as written, or of why not, after
// the line "exit CODE".
std::string ExportedBookLines(const BookTask& task, const std::string& site,
                              const CollectionBookOpener& open, const std::string& webReader,
                              const SiteText& text, unsigned screenThreads) {
    // Normally runs in a worker, whose memory is gone when it ends, so all that the caller is to
    // learn has to be in the returned lines.
    const OpenedCollectionBook opened = open(task.path);
    CatalogueBook book{.path = task.path, .folder = task.folder};
    ExportResult exported;
    if (opened.error.empty()) {
        Progress silent(false, stderr);
        WatchedRun run;
        exported = ExportBook(run, opened.folder, site + "/" + task.folder, silent,
                              ExportOptions{.webReader     = webReader,
                                            .keepIndex     = true,
                                            .siteText      = &text,
                                            .screenThreads = screenThreads});
    }
    book.error    = opened.error.empty() ? exported.error : opened.error;
    book.title    = exported.title;
    book.pages    = exported.pages;
    book.warnings = std::move(exported.warnings);
    // A table for this one book; BookLines turns its numbers back into words.
    WordTable words;
    for (ExportResult::Page& page : exported.index) {
        IndexedPage& indexed = book.index.emplace_back(
            IndexedPage{.file = page.file, .readerLink = page.readerLink, .title = page.title});
        for (const std::string& word : page.words) indexed.words.push_back(words.Id(word));
    }
    // A book that could not be opened never reached ExportBook, so its exit code still has the
    // value for success and 2 has to be put in its place.
    const int code = opened.error.empty() ? exported.exitCode : 2;
    return "exit\t" + std::to_string(code) + "\n" + BookLines(book, words);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A pipe may take only part of the bytes, so the rest is offered again; a call broken off
        // by a signal is repeated.
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// A worker exporting one book, and what it has handed over so far.
struct Worker {
    // A pid of -1 means that the book was exported in this process: `lines` is complete, and there
    // is nothing to read or to wait for.
    pid_t pid = -1;
    int fd    = -1;
    BookTask task{};
    std::string lines{};
};

// Starts a process that exports the book of `task`; in this process when none can be started,
// with its lines already there.
Worker StartWorker(const BookTask& task, const std::function<std::string()>& exportBook) {
    Worker worker{.task = task};
    int ends[2];
    // The pipe's ends close in any program a worker starts. Otherwise such a program could hold
    // the writing end open and the reader would wait on after the worker has ended.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        worker.lines = exportBook();
        return worker;
    }
    // A child gets a copy of all output still buffered and could write it a second time, so the
    // buffers are emptied first.
    std::fflush(nullptr);
    worker.pid = fork();
    if (worker.pid == 0) {
        close(ends[0]);
        const bool handed = WriteAll(ends[1], exportBook());
        // Leaves without the exit handlers and static destructors, which belong to the parent's
        // run.
        _exit(handed ? 0 : 1);
    }
    // The parent must give up its writing end, or reading would never come to an end. Doing it
    // before the next fork also keeps later workers from inheriting it.
    close(ends[1]);
    if (worker.pid < 0) {
        close(ends[0]);
        worker.lines = exportBook();
        return worker;
    }
    worker.fd = ends[0];
    return worker;
}

// Takes what the worker has to hand over; false once it has handed over everything.
bool ReadFrom(Worker& worker) {
    char buffer[1 << 16];
    const ssize_t got = read(worker.fd, buffer, sizeof buffer);
    // Nothing was read this time, but the worker may still have more.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got > 0) {
        worker.lines.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // Reached when the worker has closed its end, and also when reading fails. WorkerEnd and
    // TakeBook decide whether what came is a whole result.
    return false;
}

// How the worker ended: empty when it handed its lines over and exited.
std::string WorkerEnd(const Worker& worker) {
    // Waits for the process and clears it away, so it may be called once for each worker, after
    // its pipe has ended.
    int status = 0;
    while (waitpid(worker.pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::string("cannot wait for its export: ") + std::strerror(errno);
    }
    if (WIFSIGNALED(status)) {
        return "its export ended with the signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "its export ended unfinished";
    return {};
}

// Removes what a worker that ended before its end left in the new site: its book's folder and
// the one it was making.
void RemoveUnfinished(const std::string& site, const std::string& folder) {
    std::error_code ignored;
    fs::remove_all(fs::path(site) / folder, ignored);
    // The dot at the end of the folder's name keeps the match to this book: for "kniha" it takes
    // ".kniha.export-" but not ".kniha-2.export-", which a worker still running may be using.
    const std::string making = "." + folder + ".export-";
    for (fs::directory_iterator it(site, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        if (it->path().filename().string().starts_with(making)) fs::remove_all(it->path(), ignored);
    }
}

// The book a worker handed over, with its hash and path and, when it is written, its folder
// taken into the site; its exit code, or -1 when it handed over no book.
int TakeBook(const Worker& worker, const std::string& end, CatalogueBook& book, WordTable& words,
             SiteFolder& site) {
    // The lines go into a list of their own first, so the catalogue's entry stays untouched until
    // the result is known to be whole.
    std::vector<CatalogueBook> read;
    BookLineReader reader(read, words);
    int code                = -1;
    const std::string& text = worker.lines;
    // A last line without its line end is passed over, as it may have been cut short.
    for (std::size_t start = 0, stop; (stop = text.find('\n', start)) != std::string::npos;
         start             = stop + 1) {
        const std::string_view line = std::string_view(text).substr(start, stop - start);
        if (line.starts_with("exit\t")) {
            code = std::atoi(std::string(line.substr(5)).c_str());
        } else if (!reader.Read(line)) {
            code = -1;
            break;
        }
    }
    // Accepted only when the process ended well, its exit line was there and the lines held
    // exactly one book.
    if (!end.empty() || code < 0 || read.size() != 1) {
        RemoveUnfinished(site.NewFolderPath(), worker.task.folder);
        book.error = end.empty() ? "its export handed over no result" : end;
        return -1;
    }
    // The worker knows neither value, so both are saved before its book takes the entry's place.
    // The hash was taken before the export, so a change to the book's files after that shows as a
    // difference at the next export.
    std::string hash  = std::move(book.hash);
    std::string place = std::move(book.place);
    book              = std::move(read.front());
    book.hash         = std::move(hash);
    book.place        = std::move(place);
    book.path         = worker.task.path;
    // A book that failed in the ordinary way still returns its code with the reason in `error`,
    // but its folder is not made part of the site.
    if (book.error.empty()) {
        book.folder = worker.task.folder;
        site.AddFolder(book.folder);
    }
    return code;
}

using BookExport = std::function<std::string(const BookTask& task, unsigned screenThreads)>;

// Writes the books of `tasks` into the site, each in a process of its own, as many at once as
// there are processors; the pictures of each are encoded on the processors left over. Once a
// file of the site cannot be written no more are started, and that error is returned.
std::string WriteBooks(const std::vector<BookTask>& tasks, SiteFolder& site,
                       std::vector<CatalogueBook>& catalogue, WordTable& words, unsigned processors,
                       Progress& progress, const BookExport& exportBook) {
    const std::size_t workers = std::min<std::size_t>(processors, tasks.size());
    // With 8 processors and 3 books, 3 workers run with 2 threads each; with 20 books, 8 workers
    // with 1 thread each. With no books `workers` is 0, and the inner maximum prevents a division
    // by zero.
    const unsigned screenThreads =
        std::max(1U, processors / std::max<unsigned>(1, unsigned(workers)));
    std::vector<Worker> running;
    std::size_t started = 0;
    std::size_t done    = 0;
    std::string outputError;
    const auto take = [&](const Worker& worker, const std::string& end) {
        CatalogueBook& book = catalogue[worker.task.book];
        // Other failures stay with their book and the rest goes on. A failed output would meet the
        // next books too, so it ends the whole export; the first such error is the one kept.
        if (TakeBook(worker, end, book, words, site) == kOutputError && outputError.empty()) {
            outputError = book.error;
        }
        progress.Show("books written: " + std::to_string(++done) + " of " +
                      std::to_string(tasks.size()));
    };
    // After an output error no book is started, but the loop goes on until the running workers
    // have ended and been waited for.
    while (started < tasks.size() || !running.empty()) {
        while (outputError.empty() && started < tasks.size() && running.size() < workers) {
            const BookTask& task = tasks[started++];
            Worker worker = StartWorker(task, [&] { return exportBook(task, screenThreads); });
            if (worker.pid < 0) {
                take(worker, {});
            } else {
                running.push_back(std::move(worker));
            }
        }
        // The loop above leaves nothing running only when all books are started or an output error
        // stopped it, so there is nothing left to wait for.
        if (running.empty()) break;
        std::vector<pollfd> waits;
        for (const Worker& worker : running) {
            waits.push_back({.fd = worker.fd, .events = POLLIN, .revents = 0});
        }
        if (poll(waits.data(), waits.size(), -1) < 0) {
            // Without poll, each worker is read in turn, waiting for it.
            for (pollfd& wait : waits) wait.revents = errno == EINTR ? 0 : POLLIN;
        }
        // Goes backwards because erasing moves the later workers down: each index still to come
        // then names the same worker in `running` as in `waits`. A worker that closed its pipe
        // without sending more also shows up here, and ReadFrom then finds the end.
        for (std::size_t i = running.size(); i-- > 0;) {
            if (waits[i].revents == 0 || ReadFrom(running[i])) continue;
            close(running[i].fd);
            take(running[i], WorkerEnd(running[i]));
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return outputError;
}

// The catalogue, the search's files, the sitemap and the record, written into the site.
std::string WriteCatalogue(SiteFolder& site, const std::vector<CatalogueBook>& catalogue,
                           const WordTable& words, const std::string& siteUrl,
                           const std::string& conditions, const SiteText& text) {
    // Each step runs only if those before it succeeded, so the first error is the one returned.
    std::string error = site.WriteText("index.html", CatalogueHtml(catalogue, text));
    if (error.empty()) error = site.WriteText("search.js", SearchScript(text));
    if (error.empty()) error = WriteSearchFiles(site, catalogue, words);
    if (error.empty()) {
        error = site.WriteFileBy(
            "sitemap.xml", [&](std::FILE* out) { return PutSitemap(out, catalogue, siteUrl); });
    }
    if (error.empty()) {
        error = site.WriteFileBy(kCollectionRecordName, [&](std::FILE* out) {
            return PutRecord(out, conditions, catalogue, words);
        });
    }
    return error;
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
            // A path that is not a folder is taken as a book whatever its name, even if nothing is
            // there; opening it later reports that.
            books.push_back(path);
        }
    }
    return books;
}

bool IsCollection(const std::vector<std::string>& paths) {
    if (paths.size() != 1) return true;
    std::error_code error;
    if (!fs::is_directory(paths.front(), error)) return false;
    const std::vector<std::string> found = FindBooks(paths);
    // A single folder is one book only when the search finds that folder itself. One that holds a
    // single book further down, or none, counts as a collection.
    return found.size() != 1 || found.front() != paths.front();
}

std::string GivenBookName(const std::string& path) {
    std::string file = path;
    while (file.size() > 1 && file.back() == '/') file.pop_back();
    // The name stands in a file beside the book: "knihy/a.zip.title" for "knihy/a.zip". The
    // slashes at the end are taken off first, so that for "knihy/a/" it is "knihy/a.title" and not
    // a file inside the book.
    std::ifstream in(file + ".title", std::ios::binary);
    std::string line(200, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    // Cuts the line to what was read, at most 200 bytes. With no such file that is nothing, and
    // the empty name tells ExportCollection to find another.
    line.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    line = FirstTextLine(line.substr(0, line.find_first_of("\r\n")));
    return FileNameToUtf8(line);
}

CollectionResult ExportCollection(const std::vector<std::string>& books,
                                  const CollectionBookOpener& open, const std::string& outPath,
                                  Progress& progress, const CollectionOptions& options) {
    if (books.empty()) return {.exitCode = 2, .error = Translated("no book found there")};
    SiteFolder site;
    // Has to come first: reading the record and choosing folder names both ask the site folder
    // what OUT already holds.
    if (std::string error = site.Begin(outPath, options.replaceOwnFiles); !error.empty()) {
        return {.exitCode = site.OutputFailed() ? kOutputError : 2, .error = std::move(error)};
    }
    const unsigned processors    = Processors();
    const std::string conditions = RecordConditions(options);
    WordTable words;
    // Uses the same table that the workers' words go into later. The table only grows, so the
    // numbers in recorded pages stay good.
    std::map<std::string, CatalogueBook> recorded = RecordedBooks(outPath, conditions, site, words);

    // Made at full size before the threads start, so each fills its own entry and none moves while
    // another is being written.
    std::vector<CatalogueBook> catalogue(books.size());
    progress.Show("books: reading " + std::to_string(books.size()));
    OnThreads(books.size(), processors, [&](std::size_t i) {
        std::error_code error;
        // With links and relative parts resolved, a book is found in the record even when it is
        // named by another path than last time.
        const fs::path place = fs::weakly_canonical(fs::absolute(books[i], error), error);
        catalogue[i].path    = books[i];
        catalogue[i].place   = error ? books[i] : place.string();
        catalogue[i].hash    = BookHash(books[i]);
    });

    // A book recorded with the same files keeps its folder as it is; a changed one is written
    // again in the same folder, a new one in a folder of its own.
    std::set<std::string> taken;
    // All recorded folders are taken before any new name is chosen, or a new book early in the
    // list could get the folder of a changed book further on.
    for (const auto& [path, book] : recorded) taken.insert(book.folder);
    std::vector<BookTask> tasks;
    for (std::size_t i = 0; i < books.size(); ++i) {
        CatalogueBook& book = catalogue[i];
        // Taken out of the record: a book named twice is a new one the second time.
        auto old = recorded.extract(book.place);
        // An empty hash on both sides would compare equal, so it is ruled out first.
        if (old && !book.hash.empty() && old.mapped().hash == book.hash) {
            std::string path  = std::move(book.path);
            std::string place = std::move(book.place);
            // The title, pages, warnings and index come from the record, so a book carried over is
            // listed, searched and warned about as if just exported. Only the path and the place
            // are those of this run.
            book              = std::move(old.mapped());
            book.path         = std::move(path);
            book.place        = std::move(place);
            site.CarryFolder(book.folder);
            continue;
        }
        // A changed book keeps its folder, so links to its pages from elsewhere stay good.
        const std::string folder = old ? old.mapped().folder : BookSlug(book.path, taken, site);
        tasks.push_back({.book = i, .path = book.path, .folder = folder});
    }
    recorded.clear();

    const std::string error =
        WriteBooks(tasks, site, catalogue, words, processors, progress,
                   [&](const BookTask& task, unsigned threads) {
                       return ExportedBookLines(task, site.NewFolderPath(), open, options.webReader,
                                                *options.siteText, threads);
                   });
    if (!error.empty()) return {.exitCode = kOutputError, .error = error};

    CollectionResult result;
    for (CatalogueBook& book : catalogue) {
        book.name = GivenBookName(book.path);
        // The name given beside the book goes first, then the title of its start page, then the
        // name of its file or folder; a failed book skips the title.
        if (book.name.empty()) {
            const bool titled = book.error.empty() && !book.title.empty();
            book.name         = titled ? book.title : FileNameToUtf8(FileStem(book.path));
        }
        if (!book.error.empty()) {
            result.failed.push_back(Shown(book.path) + ": " + book.error);
            // Done before the catalogue is written: with no folder and no pages, the search files
            // and the sitemap are given nothing of this book to point to.
            book.folder.clear();
            book.index.clear();
            continue;
        }
        for (const std::string& warning : book.warnings) {
            result.warnings.push_back(Shown(book.path) + ": " + warning);
        }
        result.pages += book.pages;
        ++result.books;
    }
    progress.Show("books: writing the catalogue and the search");
    std::string written =
        WriteCatalogue(site, catalogue, words, options.siteUrl, conditions, *options.siteText);
    // The site is finished only when all its files were written.
    if (written.empty()) written = site.Finish();
    progress.Finish();
    if (!written.empty()) return {.exitCode = kOutputError, .error = written};
    // The site is there in both cases; 1 says that some books failed or have warnings.
    result.exitCode = result.failed.empty() && result.warnings.empty() ? 0 : 1;
    return result;
}

}  // namespace ctecka::kit
