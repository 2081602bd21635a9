// ctecka-kit export: a book as a website, static pages and the real reader; several books as
// one site with a catalogue and a search across them.

#include <filesystem>
#include <iostream>
#include <string_view>

#include "kit/booktools/book_export.h"
#include "kit/booktools/collection_export.h"
#include "kit/booktools/page_text.h"
#include "kit/booktools/reader_page.h"
#include "kit/booktools/site_text.h"
#include "kit/booktools/watched_run.h"
#include "kit/kit_command.h"
#include "sources/source_options.h"

namespace ctecka::kit {
namespace {

// The language of the messages, as the header of their translation names it: "cs" when the
// user's messages are Czech, "en" without a translation.
std::string MessagesLanguage() {
    const char* const headerEntry = "";  // gettext's key of its header
    const std::string_view header = dgettext(kTextDomain, headerEntry);
    const std::string_view field  = "Language: ";
    const std::size_t at          = header.find(field);
    // A header without the field gives "en", so the result is one of the two languages that --lang
    // accepts.
    if (at == std::string_view::npos) return "en";
    // Two letters are enough: "cs_CZ" gives "cs". substr shortens its count at the end of the
    // text, so a field with nothing after it gives an empty view and ends as "en", and so does
    // another language such as "de".
    const std::string_view language = header.substr(at + field.size(), 2);
    return language == "cs" ? "cs" : "en";
}

// Expands the given paths with FindBooks, hands ExportCollection a function that opens one book at
// a time, then reports in a fixed order: warnings, books not written, and last either the error or
// the summary. The exit code is the one ExportCollection chose; nothing here changes it.
int ExportBooks(const std::vector<std::string>& paths, const std::string& out,
                const sources::SourceOptions& source, const CollectionOptions& options) {
    const std::vector<std::string> books = FindBooks(paths);
    // The function borrows source by reference, so it must not be called once ExportBooks has
    // returned.
    const CollectionBookOpener open      = [&](const std::string& path) -> OpenedCollectionBook {
        auto opened =
            std::make_shared<sources::OpenedBook>(sources::OpenBookSource(source.Request(path)));
        for (const std::string& entry : opened->skipped) {
            std::cerr << "ctecka-kit export: " << TerminalText(path) << ": "
                      << Filled(Translated("not unpacked: %s"), entry.c_str()) << "\n";
        }
        // The shared pointer goes out as keep, so the OpenedBook outlives this call for as long as
        // the receiver holds it. Without it the book would be destroyed at the return, while its
        // folder is still to be read. A failure to open travels in error instead of being thrown.
        return {.folder = opened->folder, .keep = opened, .error = opened->error};
    };
    Progress progress;
    const CollectionResult result = ExportCollection(books, open, out, progress, options);
    // Warnings and failed books are printed before the error is looked at, so they are shown even
    // when the collection as a whole fails.
    for (const std::string& warning : result.warnings)
        std::cerr << "ctecka-kit export: " << warning << "\n";
    for (const std::string& failed : result.failed)
        std::cerr << "ctecka-kit export: " << Filled(Translated("not written: %s"), failed.c_str())
                  << "\n";
    if (!result.error.empty()) {
        std::cerr << "ctecka-kit export: " << result.error << "\n";
    } else {
        // The sentence is put together from two counted halves because a plural form can follow
        // one number at a time: with 1 book of 3 and 12 pages, the first half takes the singular
        // and the second the plural. The total is what FindBooks found, which can differ from the
        // number of paths typed.
        std::cout << Filled(TranslatedCount("Wrote %zu book of %zu", "Wrote %zu books of %zu",
                                            result.books),
                            result.books, books.size())
                  << Filled(TranslatedCount(" with %zu page to %s", " with %zu pages to %s",
                                            result.pages),
                            result.pages, out.c_str())
                  << "\n";
    }
    return result.exitCode;
}

}  // namespace

// Runs before the command line is parsed, so the options are bound to shared values that are still
// empty or at their defaults. Parsing fills them later, and the returned action reads them later
// still; both lambdas hold copies of the shared pointers, which keep the values alive after this
// function returns.
std::function<int()> SetUpExport(CLI::App& command) {
    auto books      = std::make_shared<std::vector<std::string>>();
    auto siteUrl    = std::make_shared<std::string>();
    auto out        = std::make_shared<std::string>();
    auto force      = std::make_shared<bool>(false);
    auto webReader  = std::make_shared<std::string>();
    auto singleFile = std::make_shared<std::string>();
    auto source     = std::make_shared<sources::SourceOptions>();
    // Reads the translation's header, so localisation must have been started before the
    // subcommands are set up, as main does.
    auto language   = std::make_shared<std::string>(MessagesLanguage());
    command
        .add_option("BOOK", *books,
                    Translated("The book's folder, or an archive or disk image holding it; several "
                               "books, or a folder of books, make a collection"))
        ->required()
        ->expected(1, -1);
    // The option is kept for its count: the callback below asks it whether OUT received a value of
    // its own.
    auto* outOption =
        command.add_option("OUT", *out, Translated("The folder to write the website to"));
    command.add_flag("--force", *force,
                     Translated("Write into an OUT that holds other files too: only export's own "
                                "kinds of files there are replaced, the rest is kept"));
    auto* single = command.add_option(
        "--single-file", *singleFile,
        Translated("Also (or, without OUT, only) write the whole book as one HTML file that works "
                   "opened from disk: the reader, the book's files and the text of its pages"));
    command.add_option("--web-reader", *webReader,
                       Translated("The folder of the reader for the browser (ctecka-web.js and "
                                  "ctecka-web.wasm) and its web app; by default the one installed "
                                  "with ctecka-kit"));
    command.add_option("--site-url", *siteUrl,
                       Translated("For a collection: the address the site is served from, put "
                                  "before each address of its sitemap.xml (by default they are "
                                  "relative)"));
    command
        .add_option("--lang", *language,
                    Translated("The language of the pages' own text, cs or en (the book's text "
                               "is as it is); each page also switches to the other. By default "
                               "the language of the messages"))
        ->check(CLI::IsMember({"cs", "en"}));
    sources::AddSourceOptions(command, *source);
    // Runs within parsing, before the action, and sorts the paths. "a.zip site" becomes the book
    // a.zip and OUT site; "a.zip --single-file a.html" keeps its one path as the book and leaves
    // OUT empty; "a.zip site --single-file a.html" has both. Two paths are thus a book and its OUT
    // even beside --single-file.
    command.callback([books, out, outOption, single] {
        // BOOK takes every path given: the last is OUT, unless a single file alone is asked for.
        if (outOption->count() == 0 && (books->size() > 1 || single->count() == 0)) {
            // One path without --single-file names a book but no place to write to. The exception
            // is a CLI::ParseError, so main reports it as a usage error. The check also guarantees
            // that at least one book is left after the pop.
            if (books->size() < 2) throw CLI::RequiredError("OUT or --single-file");
            *out = books->back();
            books->pop_back();
        }
    });
    // The whole text is one key for the translation, so a change to its English needs the same
    // change there. The exit statuses it lists have to stay in step with what the action below
    // returns, such as the 2 of its early refusals.
    command.footer(Translated(
        "Beside the static pages, the site holds reader.html, the page of the web app that runs\n"
        "the book with the real reader (reader-book.js holds the book's files, ctecka-web.js and\n"
        "ctecka-web.wasm the reader, ctecka-app.js, ctecka-app.css and ctecka-icon.svg the\n"
        "page's script, style and icon); reader.html#page=NAME starts on a page,\n"
        "#keys=TOKENS presses keys and #pauses=0 skips the start-up pauses. A server must send\n"
        ".wasm as application/wasm.\n"
        "Without the reader for the browser, the site has the static pages alone.\n"
        "\n"
        "The site is made in a new folder next to OUT and takes OUT's place only when it is\n"
        "whole: a failed export leaves OUT as it was. OUT may be missing (it is made), empty, or\n"
        "hold only files that export wrote there before, which are listed in its file\n"
        ".ctecka-export. Anything else in OUT makes export refuse, unless --force is given:\n"
        "then index.html, index.png, pages.html, page-*.html, page-*.png, the reader's files, a\n"
        "collection's search.js, search-*.json, sitemap.xml and .ctecka-collection, and\n"
        ".ctecka-export are replaced (a "
        "symbolic link of such a name is removed, never written\n"
        "through) and every other entry of OUT is kept as it is. The single file is written\n"
        "beside its place and renamed into it when whole.\n"
        "\n"
        "A collection is several BOOKs, or a folder that holds no start page itself: in it,\n"
        "every folder that holds a start page is a book, and so is every archive or disk image\n"
        "(.zip, .7z, .tar, .tgz, .rar, .lzh, .arj, .iso, .img, .ima, .dsk...), found in all its\n"
        "folders. OUT then holds index.html, the catalogue of the books with a search across\n"
        "all their pages (search.js and search-*.json, its index of the pages' words), a\n"
        "sitemap.xml, and each book's site in a folder of its own (OUT/BOOK/). A book's name on\n"
        "the catalogue is its start page's first line, or the first line of a file of the\n"
        "book's name and .title beside it (Kniha.zip.title). A book that cannot be written is\n"
        "listed there with its message, and the others are written. The books are written in\n"
        "processes of their own, as many at once as there are processors; OUT's file\n"
        ".ctecka-collection records each book's content hash and its pages' words, so that an\n"
        "export into the same OUT writes again only the books that changed (or all of them, for\n"
        "another kit version or reader), leaves the others' folders as they are and drops the\n"
        "books no longer given.\n"
        "\n"
        "Exit status: 0 when written, 1 when written but some pages end the reader or links\n"
        "lead nowhere (or, for a collection, some books could not be written), 2 when the book\n"
        "cannot be read, a collection holds no book or OUT is refused, 66 when an archive or\n"
        "disk image unpacks past a limit, 74 when the site cannot be written (OUT is then as it\n"
        "was)."));
    // The action first settles the reader and the kind of export, then takes one of two ways:
    // ExportBooks for a collection, or opening and exporting a single book here. The refusals come
    // before a book is opened.
    return [books, out, force, webReader, singleFile, siteUrl, source, language] {
        const SiteText& text = SiteTextIn(*language);
        std::string why;
        // FindWebReader answers with an empty path when it has no reader to offer, and the reason
        // is then read from why.
        ExportOptions options{.replaceOwnFiles = *force,
                              .webReader       = FindWebReader(*webReader, why),
                              .singleFile      = *singleFile,
                              .siteText        = &text};
        // What was asked is refused before what is missing for it.
        const bool collection = IsCollection(*books);
        if (collection && !singleFile->empty()) {
            std::cerr << "ctecka-kit export: "
                      << Translated("--single-file writes one book, not a collection") << "\n";
            return 2;
        }
        // A missing reader ends the command when the user named its folder or wants a single file,
        // which has to contain the reader. Otherwise the next check merely says so, and the export
        // goes on with static pages alone.
        if (options.webReader.empty() && (!webReader->empty() || !singleFile->empty())) {
            std::cerr << "ctecka-kit export: " << why << "\n";
            return 2;
        }
        if (options.webReader.empty()) {
            std::cerr << "ctecka-kit export: "
                      << Filled(Translated("no reader page: %s"), why.c_str()) << "\n";
        }
        if (collection) {
            // The collection gets its own options: just the reader found above is carried over,
            // and singleFile is known to be empty here. openedAs joins three source options into
            // one string; the tabs keep neighbouring numbers apart, so that 1 and 23 differ from
            // 12 and 3.
            return ExportBooks(
                *books, *out, *source,
                {.replaceOwnFiles = *force,
                 .webReader       = options.webReader,
                 .siteUrl         = *siteUrl,
                 .siteText        = &text,
                 .openedAs        = source->inside + "\t" + std::to_string(source->fileMiB) + "\t" +
                             std::to_string(source->bookMiB)});
        }
        int code = 0;
        // The list cannot be empty here: BOOK is required, and the callback removes a path just
        // when there are two or more. The opened book stays in this scope until ExportBook has
        // returned, because the export reads from its folder.
        const sources::OpenedBook opened =
            sources::OpenToolBook("ctecka-kit export", books->front(), *source, 2, code);
        if (code != 0) return code;
        Progress progress;
        WatchedRun run;
        const ExportResult result = ExportBook(run, opened.folder, *out, progress, options);
        for (const std::string& warning : result.warnings)
            std::cerr << "ctecka-kit export: " << warning << "\n";
        if (!result.error.empty()) {
            std::cerr << "ctecka-kit export: " << result.error << "\n";
        } else {
            // With both OUT and --single-file given, the message names OUT; the single file is
            // named when it was the sole thing asked for.
            const std::string where = out->empty() ? *singleFile : *out;
            std::cout << Filled(TranslatedCount("Wrote %zu page to %s", "Wrote %zu pages to %s",
                                                result.pages),
                                result.pages, where.c_str())
                      << "\n";
        }
        return result.exitCode;
    };
}

}  // namespace ctecka::kit
