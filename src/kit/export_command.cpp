// ctecka-kit export: a book as a static website.

#include <iostream>

#include "kit/booktools/book_export.h"
#include "kit/kit_command.h"
#include "sources/source_options.h"

namespace ctecka::kit {
namespace {

std::function<int()> SetUpExport(CLI::App& command) {
    auto book   = std::make_shared<std::string>();
    auto out    = std::make_shared<std::string>();
    auto force  = std::make_shared<bool>(false);
    auto source = std::make_shared<sources::SourceOptions>();
    command.add_option("BOOK", *book, "The book's folder, or an archive or disk image holding it")
        ->required();
    command.add_option("OUT", *out, "The folder to write the website to")->required();
    command.add_flag("--force", *force,
                     "Write into an OUT that holds other files too: only export's own kinds of "
                     "files there are replaced, the rest is kept");
    sources::AddSourceOptions(command, *source);
    command.footer(
        "The site is made in a new folder next to OUT and takes OUT's place only when it is\n"
        "whole: a failed export leaves OUT as it was. OUT may be missing (it is made), empty, or\n"
        "hold only files that export wrote there before, which are listed in its file\n"
        ".ctecka-export. Anything else in OUT makes export refuse, unless --force is given:\n"
        "then index.html, index.png, pages.html, page-*.html, page-*.png and .ctecka-export are\n"
        "replaced (a symbolic link of such a name is removed, never written through) and every\n"
        "other entry of OUT is kept as it is.\n"
        "\n"
        "Exit status: 0 when written, 1 when written but some pages end the reader or links\n"
        "lead nowhere, 2 when nothing could be written, 66 when an archive or disk image\n"
        "unpacks past a limit.");
    return [book, out, force, source] {
        int code = 0;
        const sources::OpenedBook opened =
            sources::OpenToolBook("ctecka-kit export", *book, *source, 2, code);
        if (code != 0) return code;
        Progress progress;
        const ExportResult result = ExportBook(opened.folder, *out, progress, *force);
        for (const std::string& warning : result.warnings)
            std::cerr << "ctecka-kit export: " << warning << "\n";
        if (!result.error.empty()) {
            std::cerr << "ctecka-kit export: " << result.error << "\n";
        } else {
            std::cout << "Wrote " << result.pages << (result.pages == 1 ? " page" : " pages")
                      << " to " << *out << "\n";
        }
        return result.exitCode;
    };
}

const KitCommandRegistration kExport{
    {"export", "Writes a book as a static website with its screens, text and links", SetUpExport}};

}  // namespace
}  // namespace ctecka::kit
