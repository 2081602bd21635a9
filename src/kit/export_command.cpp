// ctecka-kit export: a book as a website, static pages and the real reader.

#include <iostream>

#include "kit/booktools/book_export.h"
#include "kit/booktools/reader_page.h"
#include "kit/booktools/watched_run.h"
#include "kit/kit_command.h"
#include "sources/source_options.h"

namespace ctecka::kit {
std::function<int()> SetUpExport(CLI::App& command) {
    auto book       = std::make_shared<std::string>();
    auto out        = std::make_shared<std::string>();
    auto force      = std::make_shared<bool>(false);
    auto webReader  = std::make_shared<std::string>();
    auto singleFile = std::make_shared<std::string>();
    auto source     = std::make_shared<sources::SourceOptions>();
    command.add_option("BOOK", *book, "The book's folder, or an archive or disk image holding it")
        ->required();
    auto* outOption = command.add_option("OUT", *out, "The folder to write the website to");
    command.add_flag("--force", *force,
                     "Write into an OUT that holds other files too: only export's own kinds of "
                     "files there are replaced, the rest is kept");
    auto* single = command.add_option(
        "--single-file", *singleFile,
        "Also (or, without OUT, only) write the whole book as one HTML file that works opened "
        "from disk: the reader, the book's files and the text of its pages");
    command.add_option("--web-reader", *webReader,
                       "The folder of the reader for the browser (ctecka-web.js and "
                       "ctecka-web.wasm); by default the one installed with ctecka-kit");
    sources::AddSourceOptions(command, *source);
    command.callback([outOption, single] {
        if (outOption->count() == 0 && single->count() == 0) {
            throw CLI::RequiredError("OUT or --single-file");
        }
    });
    command.footer(
        "Beside the static pages, the site holds reader.html, which runs the book with the real\n"
        "reader (reader-book.js holds the book's files, ctecka-web.js and ctecka-web.wasm the\n"
        "reader); reader.html#page=NAME starts on a page, #keys=TOKENS presses keys and\n"
        "#pauses=0 skips the start-up pauses. A server must send .wasm as application/wasm.\n"
        "Without the reader for the browser, the site has the static pages alone.\n"
        "\n"
        "The site is made in a new folder next to OUT and takes OUT's place only when it is\n"
        "whole: a failed export leaves OUT as it was. OUT may be missing (it is made), empty, or\n"
        "hold only files that export wrote there before, which are listed in its file\n"
        ".ctecka-export. Anything else in OUT makes export refuse, unless --force is given:\n"
        "then index.html, index.png, pages.html, page-*.html, page-*.png, the reader's files and\n"
        ".ctecka-export are replaced (a symbolic link of such a name is removed, never written\n"
        "through) and every other entry of OUT is kept as it is. The single file is written\n"
        "beside its place and renamed into it when whole.\n"
        "\n"
        "Exit status: 0 when written, 1 when written but some pages end the reader or links\n"
        "lead nowhere, 2 when the book cannot be read or OUT is refused, 66 when an archive or\n"
        "disk image unpacks past a limit, 74 when the site cannot be written (OUT is then as it\n"
        "was).");
    return [book, out, force, webReader, singleFile, source] {
        std::string why;
        ExportOptions options{.replaceOwnFiles = *force,
                              .webReader       = FindWebReader(*webReader, why),
                              .singleFile      = *singleFile};
        if (options.webReader.empty() && (!webReader->empty() || !singleFile->empty())) {
            std::cerr << "ctecka-kit export: " << why << "\n";
            return 2;
        }
        if (options.webReader.empty()) {
            std::cerr << "ctecka-kit export: no reader page: " << why << "\n";
        }
        int code = 0;
        const sources::OpenedBook opened =
            sources::OpenToolBook("ctecka-kit export", *book, *source, 2, code);
        if (code != 0) return code;
        Progress progress;
        WatchedRun run;
        const ExportResult result = ExportBook(run, opened.folder, *out, progress, options);
        for (const std::string& warning : result.warnings)
            std::cerr << "ctecka-kit export: " << warning << "\n";
        if (!result.error.empty()) {
            std::cerr << "ctecka-kit export: " << result.error << "\n";
        } else {
            const std::string where = out->empty() ? *singleFile : *out;
            std::cout << "Wrote " << result.pages << (result.pages == 1 ? " page" : " pages")
                      << " to " << where << "\n";
        }
        return result.exitCode;
    };
}

}  // namespace ctecka::kit
