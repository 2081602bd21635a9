// ctecka-kit export: a book as a static website.

#include <iostream>

#include "kit/booktools/book_export.h"
#include "kit/kit_command.h"

namespace ctecka::kit {
namespace {

std::function<int()> SetUpExport(CLI::App& command) {
    auto book = std::make_shared<std::string>();
    auto out  = std::make_shared<std::string>();
    command.add_option("BOOK", *book, "The book's folder")->required();
    command.add_option("OUT", *out, "The folder to write the website to")->required();
    command.footer(
        "Exit status: 0 when written, 1 when written but some pages end the reader or links\n"
        "lead nowhere, 2 when nothing could be written.");
    return [book, out] {
        Progress progress;
        const ExportResult result = ExportBook(*book, *out, progress);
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
