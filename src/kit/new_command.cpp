// ctecka-kit new: a new book that the reader opens at once.

#include <filesystem>
#include <iostream>
#include <sstream>

#include "kit/authoring/book_build.h"
#include "kit/authoring/book_folder.h"
#include "kit/authoring/build_settings.h"
#include "kit/authoring/demo_files.h"
#include "kit/kit_command.h"
#include "kit/make/page_source.h"
#include "runtime/exit_codes.h"
#include "runtime/shown_text.h"

namespace fs = std::filesystem;

namespace ctecka::kit {
namespace {

// The ready-built book of `new --book`: its start page and first page, in UTF-8 as an author
// writes them.
constexpr std::string_view kBuiltStartPage =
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

// Stored in TEXTY, one folder below the start page, which is why its link back begins with `..`.
constexpr std::string_view kBuiltFirstPage =
    "#e\n"
    "          První stránka#e\n"
    "#e\n"
    " Číslice 0 až 9 otevírají odkazy#e\n"
    " stránky; Esc čtení ukončí.#e\n"
    "#e\n"
    " #t0..\\MENU.BRT#0  Titulní strana\n";

// The source folder's start page; FOLDER stands for the source folder's name.
constexpr std::string_view kSourceStartPage =
    "#e\n"
    "              Nová kniha#e\n"
    "#e\n"
    " Tuto stránku píšete v souboru#e\n"
    " FOLDER/MENU.BRT, další stránky do#e\n"
    " složky TEXTY, obrázky PNG do složky#e\n"
    " OBRAZKY. Po úpravách knihu sestaví#e\n"
    " ctecka-kit build FOLDER#e\n"
    " do složky FOLDER.book a čte ji#e\n"
    " ctecka FOLDER.book#e\n"
    "#e\n"
    " #t1PRVNI.BRT#1  První stránka#e\n"
    "#e\n"
    " Esc  Konec\n";

// Copied as it stands, with no FOLDER to fill in. The text names the PNG the author edits, while
// the last line shows the picture under its name without .png, so a change of the demo picture's
// name has to be made in both.
constexpr std::string_view kSourceFirstPage =
    "#e\n"
    "          První stránka#e\n"
    "#e\n"
    " Číslice 0 až 9 otevírají odkazy#e\n"
    " stránky; Esc čtení ukončí.#e\n"
    " Obrázek je OBRAZKY/POCITAC.OBR.png.#e\n"
    "#e\n"
    " #t0..\\MENU.BRT#0  Titulní strana#e\n"
    "#oPOCITAC.OBR#212#96#\n";

// For a built book: the page is converted from UTF-8 here, because no build follows. Conversion
// errors are not looked at, so the texts passed in have to be ones that convert.
std::vector<std::uint8_t> PageBytes(std::string_view text) {
    return ConvertPageSource(text).bytes;
}

// For a source folder: the text stays UTF-8 as the author will edit it, and the build converts it.
std::vector<std::uint8_t> TextBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The folder's own name, for the pages and the settings: `path` without the separators it
// ends with, and its last part as the system names it when `path` is "." or the like.
std::string FolderName(const std::string& path) {
    // Made absolute first, so that "." has a name to find: in /home/a/kniha it becomes
    // /home/a/kniha/ and the result is "kniha".
    fs::path clean = fs::absolute(path).lexically_normal();
    // A path that ends with a separator has an empty last part; one step up gives the folder
    // itself.
    if (clean.filename().empty()) clean = clean.parent_path();
    return clean.filename().string();
}

// `path` with ".book" after its last part: the sibling folder the sources are built into.
std::string BookBeside(const std::string& path) {
    // The path is kept as the user gave it where possible: "knihy/prvni/" gives
    // "knihy/prvni.book", still relative.
    std::string given = path;
    while (given.size() > 1 && given.ends_with('/')) given.pop_back();
    const std::string last = fs::path(given).filename().string();
    if (last.empty() || last == "." || last == "..") {
        // Adding ".book" to "." or ".." would name something else, so the sibling is worked out
        // from the absolute path. That path ends with a separator, so the first parent_path only
        // drops it and the second goes up: "." in /home/a/kniha gives /home/a/kniha.book.
        return (fs::absolute(path).lexically_normal().parent_path().parent_path() /
                (FolderName(path) + ".book"))
            .string();
    }
    return given + ".book";
}

// The start page naming the folder, or "SLOŽKA" where its name would not fit a row or is not
// in code page 852.
std::string SourceStartPage(const std::string& folder) {
    // The length is counted in bytes, so a letter with an accent counts as two or more. A '#' is
    // refused because it starts the page's own codes.
    const bool fits = folder.size() <= 12 && ConvertPageSource(folder).errors.empty() &&
                      folder.find('#') == std::string::npos;
    const std::string name = fits ? folder : "SLOŽKA";
    std::string page(kSourceStartPage);
    // The search goes on behind the inserted name. Starting again from the same place would never
    // end for a folder itself called FOLDER.
    for (std::size_t at = page.find("FOLDER"); at != std::string::npos;
         at             = page.find("FOLDER", at + name.size())) {
        page.replace(at, 6, name);
    }
    return page;
}

// The link itself is looked at first, so a link to nowhere counts as something that exists and is
// refused, while a link to an empty folder is accepted. A folder that cannot be listed does not
// count as empty.
bool MissingOrEmpty(const std::string& path) {
    std::error_code error;
    return !fs::exists(fs::symlink_status(path, error)) ||
           (fs::is_directory(path, error) && fs::is_empty(path, error));
}

// Prints the refusal and returns the exit code, so a caller can end with it. Callers use it before
// they write anything.
int RefuseFolder(const std::string& path) {
    std::cerr << "ctecka-kit new: "
              << Filled(Translated("%s exists and is not an empty folder: a new book is made only "
                                   "in a new or empty folder"),
                        ShownText(path, std::string::npos).c_str())
              << "\n";
    return 1;
}

// Ends a book that could not be finished: what was written is discarded, then the message is
// shown. The exit code tells a failed output from other failures.
int Failed(BookFolder& folder, const std::string& failure) {
    folder.Discard();
    std::cerr << "ctecka-kit new: " << failure << "\n";
    return folder.OutputFailed() ? kOutputError : 1;
}

int MakeBuiltBook(const std::string& path) {
    if (!MissingOrEmpty(path)) return RefuseFolder(path);
    BookFolder book;
    // The first failure is kept and each later step is skipped once there is one, so the message
    // names the cause and not what followed from it.
    std::string failure = book.Open(path, true);
    for (const DemoFile& file : DemoStartFiles()) {
        if (failure.empty()) failure = book.Write(std::string(file.name), file.bytes);
    }
    if (failure.empty()) failure = book.Write("MENU.BRT", PageBytes(kBuiltStartPage));
    if (failure.empty()) failure = book.Write("TEXTY/PRVNI.BRT", PageBytes(kBuiltFirstPage));
    if (failure.empty()) failure = book.MakeFolder("OBRAZKY");
    // The book takes its place whole, or the folder is left as it was.
    if (failure.empty()) failure = book.Commit();
    if (!failure.empty()) return Failed(book, failure);
    std::cout << Filled(Translated("made %s: ctecka %s reads it"), path.c_str(), path.c_str())
              << "\n";
    return 0;
}

// Takes back the sources of a book that could not be built: the folder as it was, empty or
// missing.
void TakeBack(const std::string& path, bool existed) {
    // Only for a path that MissingOrEmpty accepted beforehand: whatever lies in it now is taken
    // for the new book's and is deleted. `existed` has to be noted before the folder is made.
    std::error_code error;
    if (!existed) {
        fs::remove_all(path, error);
        return;
    }
    // The folder was there before, so it stays and only its contents go.
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
        fs::remove_all(entry.path(), error);
    }
}

int MakeSourceFolder(const std::string& path) {
    // Both places are checked before either is touched, so a book folder in the way leaves no
    // half-made sources behind.
    const std::string bookPath = BookBeside(path);
    if (!MissingOrEmpty(path)) return RefuseFolder(path);
    if (!MissingOrEmpty(bookPath)) return RefuseFolder(bookPath);
    std::error_code error;
    // Asked before Open and Commit can create the folder, since TakeBack needs to know how it was
    // at the start.
    const bool existed       = fs::exists(fs::symlink_status(path, error));
    const std::string folder = FolderName(path);
    BookFolder source;
    std::string failure = source.Open(path, true);
    for (const DemoFile& file : DemoSourceFiles()) {
        if (failure.empty()) failure = source.Write(std::string(file.name), file.bytes);
    }
    if (failure.empty()) failure = source.Write("MENU.BRT", TextBytes(SourceStartPage(folder)));
    if (failure.empty()) failure = source.Write("TEXTY/PRVNI.BRT", TextBytes(kSourceFirstPage));
    if (failure.empty()) {
        // The settings name the book relative to the source folder: sources in knihy/prvni get
        // "../prvni.book", the same folder that BookBeside gives as knihy/prvni.book.
        failure = source.Write(std::string(kBuildSettingsName),
                               TextBytes(NewBuildSettings("../" + folder + ".book")));
    }
    // The sources have to be in place before the build, which reads them from `path`.
    if (failure.empty()) failure = source.Commit();
    if (!failure.empty()) return Failed(source, failure);
    std::ostringstream summary;
    // Errors go to the user, but the build's summary is caught and dropped, as the message below
    // says what was made.
    const int built = BuildBook({.source = path, .book = bookPath}, std::cerr, summary);
    if (built != 0) {
        // The sources are committed by now and Discard is no longer the way back, so they are
        // deleted by hand. The build's own exit code is passed on.
        TakeBack(path, existed);
        return built;
    }
    std::cout << Filled(Translated("made the source folder %s and built it into %s: ctecka %s "
                                   "reads it, ctecka-kit build %s builds it again"),
                        path.c_str(), bookPath.c_str(), bookPath.c_str(), path.c_str())
              << "\n";
    return 0;
}

}  // namespace

// The options are held by shared pointers because the parser fills them in after this function has
// returned; the returned function shares them and reads them when the command runs.
std::function<int()> SetUpNew(CLI::App& command) {
    auto path  = std::make_shared<std::string>();
    auto built = std::make_shared<bool>(false);
    command
        .add_option("DIR", *path, Translated("The new source folder (or book): missing or empty"))
        ->required();
    command.add_flag("--book", *built,
                     Translated("Make a ready-built book in DIR instead of a source folder"));
    command.footer(Translated(
        "DIR becomes a source folder in UTF-8: a start page MENU.BRT, a first page\n"
        "TEXTY/PRVNI.BRT with a picture OBRAZKY/POCITAC.OBR.png, the demo book's font\n"
        "FONTY.OBR.psf.gz and colour lists FONT.PAL.txt and GRAFIKA.PAL.txt, and the settings\n"
        "ctecka-kit.ini, which names the book DIR.book beside it. It is then built into\n"
        "DIR.book once: `ctecka DIR.book` reads it, `ctecka-kit build DIR` builds it again.\n"
        "With --book, DIR becomes such a book, built, with no sources."));
    return [path, built]() { return *built ? MakeBuiltBook(*path) : MakeSourceFolder(*path); };
}

}  // namespace ctecka::kit
