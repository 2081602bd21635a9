// ctecka-kit new: a new book that the reader opens at once.

#include <filesystem>
#include <iostream>

#include "kit/authoring/book_folder.h"
#include "kit/authoring/demo_files.h"
#include "kit/kit_command.h"
#include "kit/make/page_source.h"
#include "runtime/exit_codes.h"

namespace fs = std::filesystem;

namespace ctecka::kit {
namespace {

// The start page and the first page, in UTF-8 as an author writes them.
constexpr std::string_view kStartPage =
    "#e\n"
    "           Nová kniha#e\n"
    "#e\n"
    " Stránky se píší do MENU.BRT#e\n"
    " a do složky TEXTY, obrázky#e\n"
    " do složky OBRAZKY.#e\n"
    "#e\n"
    " #t1PRVNI.BRT#1  První stránka#e\n"
    "#e\n"
    " Esc  Konec\n";

constexpr std::string_view kFirstPage =
    "#e\n"
    "          První stránka#e\n"
    "#e\n"
    " Číslice 0 až 9 otevírají odkazy#e\n"
    " stránky; Esc čtení ukončí.#e\n"
    "#e\n"
    " #t0..\\MENU.BRT#0  Titulní strana\n";

std::vector<std::uint8_t> PageBytes(std::string_view text) {
    return ConvertPageSource(text).bytes;
}

int MakeNewBook(const std::string& path) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error)) &&
        (!fs::is_directory(path, error) || !fs::is_empty(path, error))) {
        std::cerr << "ctecka-kit new: " << path
                  << " exists and is not an empty folder: a new book is made only in a new or "
                     "empty folder\n";
        return 1;
    }
    BookFolder book;
    std::string failure = book.Open(path, true);
    for (const DemoFile& file : DemoStartFiles()) {
        if (failure.empty()) failure = book.Write(std::string(file.name), file.bytes);
    }
    if (failure.empty()) failure = book.Write("MENU.BRT", PageBytes(kStartPage));
    if (failure.empty()) failure = book.Write("TEXTY/PRVNI.BRT", PageBytes(kFirstPage));
    if (failure.empty()) failure = book.MakeFolder("OBRAZKY");
    // The book takes its place whole, or the folder is left as it was.
    if (failure.empty()) failure = book.Commit();
    if (!failure.empty()) {
        book.Discard();
        std::cerr << "ctecka-kit new: " << failure << "\n";
        return book.OutputFailed() ? kOutputError : 1;
    }
    std::cout << "made " << path << ": ctecka " << path << " reads it\n";
    return 0;
}

}  // namespace

std::function<int()> SetUpNew(CLI::App& command) {
    auto path = std::make_shared<std::string>();
    command.add_option("DIR", *path, "The folder of the new book: missing or empty")->required();
    command.footer(
        "The book has the demo book's font and palettes, a start page MENU.BRT with a title\n"
        "and a link to TEXTY/PRVNI.BRT, and an empty OBRAZKY folder for pictures.");
    return [path]() { return MakeNewBook(*path); };
}

}  // namespace ctecka::kit
