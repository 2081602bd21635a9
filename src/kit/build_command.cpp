// ctecka-kit build: a book made from a source folder that mirrors its names.

#include <filesystem>
#include <iostream>

#include "kit/authoring/book_build.h"
#include "kit/authoring/build_settings.h"
#include "kit/kit_command.h"
#include "kit/make/own_file.h"
#include "runtime/exit_codes.h"

namespace ctecka::kit {
namespace {

// "320x200" as a width and a height of 1-65535.
std::string ReadBox(const std::string& text, int& width, int& height) {
    // An empty return means success; on an error the width and height keep their old values.
    const std::optional<FitBox> box = ParseFitBox(text);
    if (!box) return Translated("--fit takes WIDTHxHEIGHT, each 1-65535, such as 320x200");
    width  = box->width;
    height = box->height;
    return {};
}

// The options as typed, before the settings file is merged in. An empty fit or book means that the
// command line did not give it; for the dither list, ditherGiven tells, set while the option is
// parsed.
struct BuildCommandOptions {
    BuildOptions build;
    std::string fit;
    std::vector<std::string> dither;
    bool ditherGiven = false;
};

// What the source folder's settings file says where the command line is silent; false after
// telling why the file cannot be taken.
bool TakeSettings(BuildCommandOptions& options) {
    const std::string path =
        (std::filesystem::path(options.build.source) / kBuildSettingsName).string();
    std::error_code missing;
    // symlink_status looks at the link itself, so a settings file that is a dangling link counts
    // as present and goes on to ReadOwnFile instead of passing for a source without settings.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing))) {
        // A source without settings is fine once BOOK is given: the fit is still empty then and
        // gets its default in RunBuild.
        if (!options.build.book.empty()) return true;
        std::cerr << "ctecka-kit build: "
                  << Filled(Translated("name the BOOK to build: %s does not name it"), path.c_str())
                  << "\n";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (std::string error; !ReadOwnFile(path, bytes, error)) {
        std::cerr << "ctecka-kit build: " << error << "\n";
        return false;
    }
    const BuildSettings settings =
        ParseBuildSettings({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    // All errors of the file are told before the command gives up, so one run shows them together.
    for (const std::string& error : settings.errors) {
        std::cerr << "ctecka-kit build: " << path << ": " << error << "\n";
    }
    if (!settings.errors.empty()) return false;
    if (options.build.book.empty() && settings.book.empty()) {
        std::cerr << "ctecka-kit build: "
                  << Filled(Translated("name the BOOK to build: %s has no setting book"),
                            path.c_str())
                  << "\n";
        return false;
    }
    // The setting is relative to the source folder, not to the working directory: source
    // "work/src" with book "../out" gives "work/out". An absolute path replaces the source
    // altogether. The normalising works on the text of the path and does not resolve links.
    if (options.build.book.empty()) {
        options.build.book = (std::filesystem::path(options.build.source) / settings.book)
                                 .lexically_normal()
                                 .string();
    }
    if (options.fit.empty()) options.fit = settings.fit;
    // The command line's list replaces the one from the settings and is not merged with it:
    // --dither A over a setting of B and C dithers A alone.
    if (!options.ditherGiven) options.dither = settings.dither;
    // These two have no command-line option, so the settings file decides them without a test.
    options.build.pictures  = settings.pictures;
    options.build.hyphenate = settings.hyphenate;
    return true;
}

int RunBuild(BuildCommandOptions& options) {
    if (!TakeSettings(options)) return kUsageError;
    // The default has to wait until the settings are taken: set any earlier, it would look like a
    // --fit from the command line and hide the file's fit.
    if (options.fit.empty()) options.fit = "320x200";
    // The fit is checked here whichever side it came from, so a bad one in the settings file is a
    // usage error too.
    if (const std::string error =
            ReadBox(options.fit, options.build.fitWidth, options.build.fitHeight);
        !error.empty()) {
        std::cerr << "ctecka-kit build: " << error << "\n";
        return kUsageError;
    }
    // "all" may stand beside names: "all,TITUL.OBR" sets ditherAll and still passes the name on.
    // The comparison is exact, so "ALL" is taken as a picture's name.
    for (const std::string& name : options.dither) {
        if (name == "all") {
            options.build.ditherAll = true;
        } else {
            options.build.dither.push_back(name);
        }
    }
    return BuildBook(options.build, std::cerr, std::cout);
}

}  // namespace

// The options are bound by reference into the shared object, and parsing fills them after this
// function has returned. The returned function shares ownership, which keeps the object alive
// until the build runs.
std::function<int()> SetUpBuild(CLI::App& command) {
    auto options = std::make_shared<BuildCommandOptions>();
    command.add_option("SOURCE", options->build.source, Translated("The source folder"))
        ->required();
    command.add_option(
        "BOOK", options->build.book,
        Translated("The book folder to build (made if missing); without it, the book of the "
                   "source's ctecka-kit.ini"));
    command.add_flag("--strict", options->build.strict, Translated("Exit with 1 on warnings too"));
    command.add_option("--fit", options->fit,
                       Translated("The box that larger pictures are scaled down into, WIDTHxHEIGHT "
                                  "(default 320x200)"));
    // Names are split at commas, and extra arguments are refused so that the list does not swallow
    // the words after it: in "--dither A,B src", A and B are pictures and src is left for SOURCE.
    command
        .add_option("--dither", options->dither,
                    Translated("Pictures to dither (Floyd-Steinberg), by name (TITUL.OBR), or all"))
        ->delimiter(',')
        ->allow_extra_args(false)
        ->each([options](const std::string&) { options->ditherGiven = true; });
    command.footer(Translated(
        "The source holds the book's files under the book's names:\n"
        "  MENU.BRT, TEXTY/*      pages in UTF-8 (LF or CR LF): code page 852, CR LF\n"
        "  OBRAZKY/NAME.png       pictures (.png .jpg .jpeg .gif .bmp .tga): OBRAZKY/NAME\n"
        "  FONTY.OBR.psf          the font (.psf .psf.gz .bdf): FONTY.OBR\n"
        "  FONT.PAL.txt           25 colours 0-24, a colour list as palette write takes\n"
        "  GRAFIKA.PAL.txt        231 colours 25-255; without it they are chosen for the\n"
        "                         pictures together\n"
        "  ctecka-kit.ini         the settings book, fit and dither (as `new` writes them),\n"
        "                         taken where the command line does not give them, and a\n"
        "                         picture's own fit, dither and description\n"
        "Every other file is copied as it is; names beginning with \".\" are left out. A\n"
        "source without a font or palettes gets the demo book's. Only what changed is made\n"
        "again. The book is checked as `check` does before anything is written, each finding\n"
        "at its line and column in the source: a book with problems is not written.\n"
        "Every file is written beside its place before any takes it: a failed write leaves the\n"
        "book as it was.\n"
        "Exit status: 0 when built, with or without warnings; 1 with problems, when nothing is\n"
        "written (with --strict, also with warnings, the book written all the same); 74 when\n"
        "the book cannot be written."));
    return [options]() { return RunBuild(*options); };
}

}  // namespace ctecka::kit
