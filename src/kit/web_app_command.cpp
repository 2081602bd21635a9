// ctecka-kit web-app: the reader as a web page that opens any book a person chooses there.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

#include "kit/booktools/reader_page.h"
#include "kit/kit_command.h"
#include "output/whole_file.h"

namespace ctecka::kit {
namespace {

// The app's files in OUT, each from the file of the web reader's folder it is copied from; the
// wasm's script is made from the wasm.
constexpr std::array<std::pair<const char*, const char*>, 8> kAppFiles = {{
    {"index.html", kAppPage},
    {kAppScript, kAppScript},
    {kAppStyle, kAppStyle},
    {"ctecka-app.webmanifest", "ctecka-app.webmanifest"},
    {kAppIcon, kAppIcon},
    {"ctecka-sw.js", "ctecka-sw.js"},
    {kWebReaderScript, kWebReaderScript},
    {kWebReaderWasm, kWebReaderWasm},
}};
// Kept out of kAppFiles because it is generated by WriteWasmScript and has no file to be copied
// from.
constexpr const char* kWasmScriptName                                  = "ctecka-web-wasm.js";

// OUT, made with its parents when missing; -1 with `error` set.
int OpenOut(const std::string& out, std::string& error) {
    std::error_code made;
    // A folder that already exists is not an error here, so an app can be written again into the
    // same OUT.
    std::filesystem::create_directories(out, made);
    if (made) {
        error = out + ": " + made.message();
        return -1;
    }
    // O_DIRECTORY makes the open fail if OUT is not a folder. The caller owns the descriptor and
    // has to close it.
    const int fd = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) error = out + ": " + std::strerror(errno);
    return fd;
}

// Writes the app into OUT and returns an empty string, or the first error with the path it
// concerns. The files are written relative to one open descriptor of the folder. The first failure
// ends the work, and files written before it stay in place.
std::string WriteApp(const std::string& webReader, const std::string& out) {
    std::string error;
    const int folder = OpenOut(out, error);
    if (folder < 0) return error;
    for (const auto& [name, source] : kAppFiles) {
        // WriteWholeFile opens the target and hands it to the function given here, which fills it;
        // an error from either comes back as text.
        error = output::WriteWholeFile(folder, name, 0644, [&](std::FILE* file) {
            return CopyWebReaderFile(webReader, source, file);
        });
        if (!error.empty()) {
            error = out + "/" + name + ": " + error;
            break;
        }
    }
    // Runs only when all the copies succeeded. The script is made from the wasm in the web
    // reader's folder, not from the copy in OUT.
    if (error.empty()) {
        error = output::WriteWholeFile(folder, kWasmScriptName, 0644, [&](std::FILE* file) {
            return WriteWasmScript(file, webReader);
        });
        if (!error.empty()) error = out + "/" + kWasmScriptName + ": " + error;
    }
    // Reached after success and failure alike, since the loop is left with break and not with
    // return; a return there would leak the descriptor.
    close(folder);
    return error;
}

}  // namespace

// Both strings are shared with the returned function, as CLI11 fills them during parsing, after
// this function has ended.
std::function<int()> SetUpWebApp(CLI::App& command) {
    auto out       = std::make_shared<std::string>();
    auto webReader = std::make_shared<std::string>();
    command
        .add_option("OUT", *out, Translated("The folder to write the app to (made when missing)"))
        ->required();
    command.add_option(
        "--web-reader", *webReader,
        Translated("The folder of the reader for the browser and its app; by default the one "
                   "installed with ctecka-kit"));
    command.footer(Translated(
        "OUT gets index.html, the page that opens a book's folder, a ZIP archive or a FAT\n"
        "floppy image (.img, .ima) holding it and reads it at once, with its script and style\n"
        "and the reader (ctecka-web.js, ctecka-web.wasm, and ctecka-web-wasm.js for the page\n"
        "opened from disk). It works from any static web server and opened from disk; the book\n"
        "never leaves the browser. Books opened are kept on the page's shelf until removed.\n"
        "Served over https (or from localhost), its manifest and service worker\n"
        "(ctecka-app.webmanifest, ctecka-sw.js) let it be installed and read the shelf's books\n"
        "with no server. The app's files in OUT are replaced, anything else there is kept.\n"
        "\n"
        "Exit status: 0 when written, 2 when not."));
    return [out, webReader] {
        std::string why;
        // The reader is looked for before OUT is touched, so a missing one leaves no new folder
        // behind. An empty result means failure, with the reason in why.
        const std::string folder = FindWebReader(*webReader, why);
        if (folder.empty()) {
            std::cerr << "ctecka-kit web-app: " << why << "\n";
            return 2;
        }
        const std::string error = WriteApp(folder, *out);
        if (!error.empty()) {
            std::cerr << "ctecka-kit web-app: " << error << "\n";
            return 2;
        }
        std::cout << Filled(Translated("Wrote the web app to %s"), out->c_str()) << "\n";
        return 0;
    };
}

}  // namespace ctecka::kit
