#pragma once

// The reader page of an exported book: the web app's page (ctecka-app.html) with the book in it,
// running the real reader, compiled for the browser by the web build, on the book's own files.

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ctecka::kit {

// The files of the reader for the browser, and the files of the site that run it.
inline constexpr const char* kWebReaderScript = "ctecka-web.js";
inline constexpr const char* kWebReaderWasm   = "ctecka-web.wasm";
inline constexpr const char* kReaderPageName  = "reader.html";
inline constexpr const char* kBookScriptName  = "reader-book.js";
// The web app's page, script, style and icon, beside the reader.
inline constexpr const char* kAppPage   = "ctecka-app.html";
inline constexpr const char* kAppScript = "ctecka-app.js";
inline constexpr const char* kAppStyle  = "ctecka-app.css";
inline constexpr const char* kAppIcon   = "ctecka-icon.svg";
// The files of the web reader's folder that a site's reader page loads, copied beside it.
inline constexpr std::array<const char*, 5> kReaderSiteFiles = {kWebReaderScript, kWebReaderWasm,
                                                                kAppScript, kAppStyle, kAppIcon};

// The folder holding the reader for the browser and the web app's files: `given` when set (empty
// when it lacks one of them, `why` then names it), else the first of a folder web/ beside the
// program and
// ../share/ctecka/web from it that holds them; empty when none does.
std::string FindWebReader(const std::string& given, std::string& why);

// The address of the reader page that starts on the page a link with `target` (code page 852
// bytes) leads to: "reader.html#page=D%C5%AFm".
std::string ReaderPageLink(std::string_view target);

// What a reader page holds.
struct ReaderPage {
    std::string title{};      // the start page's title, UTF-8
    std::string webReader{};  // the folder FindWebReader found
    // Inline: the book's files, the reader and its wasm inside the page, which then works opened
    // from disk without a server. Otherwise the page loads them from the files beside it.
    bool selfContained = false;
    std::vector<std::string> bookPaths{};  // the book's files, as paths inside it
    // Writes the text of every page after the reader, for a self-contained page (may be empty).
    std::function<std::string(std::FILE*)> writePageTexts{};
};

// Each returns an error text, empty on success.

// The reader page: the web app's page of `page.webReader` in which the book is read at once,
// without the app's picker, shelf, manifest and service worker.
std::string WriteReaderPage(std::FILE* out, const ReaderPage& page);
// The script that hands the book's files to the reader: every path and its bytes, base64.
std::string WriteBookScript(std::FILE* out, const std::vector<std::string>& bookPaths);
// The reader's wasm as a script that gives it to the reader, for a page opened from disk, where
// the browser fetches nothing: `Module.wasmBinary = ...`.
std::string WriteWasmScript(std::FILE* out, const std::string& webReader);
// A file of the web reader, copied as it is.
std::string CopyWebReaderFile(const std::string& webReader, const std::string& name,
                              std::FILE* out);

}  // namespace ctecka::kit

namespace ctecka::kit {

// A scratch file without a name in the folder of `path`, open for reading and writing; -1 with
// `error` set.
int CreateScratchBeside(const std::string& path, std::string& error);

}  // namespace ctecka::kit
