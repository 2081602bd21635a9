/*
 * Makes the HTML page that opens a book in the reader for the browser, out of the files in the web
 * reader's folder. WriteReaderPage reads the app's page, checks it, then copies it line by line,
 * replacing the lines listed in kAppLines; a self-contained page gets the style, icon, scripts,
 * wasm and book written into it. The writing helpers return an error message, empty on success,
 * and each step runs only while that message is empty. Output written before an error stays in the
 * stream. Separate functions find the web reader, copy its files, build links to pages and create
 * scratch files.
 */
#include "kit/booktools/reader_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "kit/booktools/page_text.h"
#include "l10n/translate.h"
#include "runtime/book_files.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 3 bytes become 4 characters of 6 bits each; a short last group is filled with zero bits
// and marked with "=". "Ma" is the group 0x4D6100, which splits into 19, 22, 4 and 0; with 2 bytes
// left the fourth character becomes "=", giving "TWE=".
std::string Base64(std::string_view bytes) {
    std::string out;
    // The exact length of the result: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const auto byteAt      = [&](std::size_t at) {
            // Without the step through unsigned char, a byte above 127 could be sign-extended and
            // spill into the other bytes of the group.
            return at < bytes.size()
                            ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]))
                            : 0U;
        };
        const std::uint32_t group = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += left > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    return out;
}

// Returns the system's message when fewer bytes were taken than given, else "". Empty text counts
// as written.
std::string Put(std::FILE* out, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return std::strerror(errno);
    return {};
}

// Streams what `fd` holds to `out` in base64, a chunk at a time; closes `fd`.
std::string PutBase64Of(int fd, std::FILE* out) {
    // The size is a multiple of 3, so a full chunk of 49152 bytes encodes to 65536 characters
    // without "=", and the chunks join into one valid base64 text.
    std::array<char, 3 * 16384> chunk{};
    std::string error;
    for (;;) {
        std::size_t filled = 0;
        // A read may give less than was asked for, as from a pipe. Filling the chunk first makes
        // sure that only the last one is short, so padding can come only at the end.
        while (filled < chunk.size()) {
            const ssize_t got = read(fd, chunk.data() + filled, chunk.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = std::strerror(errno);
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (error.empty() && filled > 0) error = Put(out, Base64({chunk.data(), filled}));
        // A chunk that is not full means the end of the file was reached. A file of exactly 49152
        // bytes takes a second round, which reads nothing and writes nothing.
        if (!error.empty() || filled < chunk.size()) break;
    }
    close(fd);
    return error;
}

std::string PutFileBase64(const std::string& path, std::FILE* out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    return PutBase64Of(fd, out);
}

// Appends to `text` rather than replacing it; after a read error it holds what was read up to
// there.
std::string ReadWhole(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    std::array<char, 65536> chunk{};
    ssize_t got = 0;
    while ((got = read(fd, chunk.data(), chunk.size())) > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    // Kept before close, which may set errno itself.
    const int failed = errno;
    close(fd);
    if (got < 0) return path + ": " + std::strerror(failed);
    return {};
}

// A file of the web reader inside a <script> or <style> element: "</" never ends it early.
std::string PutInline(const std::string& path, std::FILE* out) {
    std::string text;
    if (std::string error = ReadWhole(path, text); !error.empty()) return error;
    std::string safe;
    for (std::size_t i = 0; i < text.size(); ++i) {
        safe += text[i];
        // "</script>" goes out as "<\/script>" and "<!--" as "<\!--". In a JavaScript string the
        // added backslash changes nothing, while the HTML parser no longer sees an end tag or the
        // start of a comment.
        if (text[i] == '<' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '!')) {
            safe += '\\';
        }
    }
    return Put(out, safe);
}

// The first of the files a reader page is made from that `folder` lacks; empty when it has all.
std::string MissingWebReaderFile(const fs::path& folder) {
    for (const char* name :
         {kWebReaderScript, kWebReaderWasm, kAppPage, kAppScript, kAppStyle, kAppIcon}) {
        // With an error code the check does not throw; a file that cannot be looked up counts as
        // missing.
        std::error_code error;
        if (!fs::is_regular_file(folder / name, error)) return name;
    }
    return {};
}

// Each source character is looked at once, so the ampersand of an entity just written is not
// escaped again. Quotes are covered too, which lets the result stand in a double-quoted attribute.
std::string HtmlEscapedText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// The lines of the app's page that a reader page changes; every other line it keeps as it is.
enum class AppLine {
    Title,
    Style,
    Manifest,
    Icon,
    Body,
    Picker,
    Reader,
    Another,
    SiteLinks,
    Book,
    Script
};
// The texts must equal whole lines of the app's page, indentation included. Both CheckAppLines and
// ChangedLine go by this table, so a new AppLine needs an entry here as well as a case in
// PutChangedLine.
constexpr std::array<std::pair<std::string_view, AppLine>, 11> kAppLines = {{
    {"<title>ctecka</title>", AppLine::Title},
    {"<link rel=\"stylesheet\" href=\"ctecka-app.css\">", AppLine::Style},
    {"<link rel=\"manifest\" href=\"ctecka-app.webmanifest\">", AppLine::Manifest},
    {"<link rel=\"icon\" href=\"ctecka-icon.svg\" type=\"image/svg+xml\">", AppLine::Icon},
    {"<body class=\"picking\">", AppLine::Body},
    {"<section id=\"picker\">", AppLine::Picker},
    {"<div id=\"reader\" hidden>", AppLine::Reader},
    {"<button id=\"another\" type=\"button\" data-text=\"another\"></button>", AppLine::Another},
    {"<!-- the site's links -->", AppLine::SiteLinks},
    {"<!-- the book -->", AppLine::Book},
    {"<script src=\"ctecka-app.js\"></script>", AppLine::Script},
}};

std::optional<AppLine> ChangedLine(std::string_view line) {
    for (const auto& [text, which] : kAppLines) {
        if (line == text) return which;
    }
    return std::nullopt;
}

// The lines are views into `text`, which must outlive them. "a\n\nb" gives "a", "" and "b"; a
// newline at the very end adds no empty line after it.
std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// Empty when every line a reader page changes is in the app's page once, else which is not.
std::string CheckAppLines(const std::vector<std::string_view>& lines) {
    for (const auto& [text, which] : kAppLines) {
        // A line found twice is refused like a missing one, since ChangedLine would replace both
        // places.
        if (std::count(lines.begin(), lines.end(), text) != 1) {
            return Filled(Translated("%s of the reader for the browser has not the line %s once"),
                          kAppPage, std::string(text).c_str());
        }
    }
    return {};
}

std::string PutBookScripts(std::FILE* out, const ReaderPage& page) {
    // A page that is not self-contained only names the book's script, which has to be written as a
    // file of its own.
    if (!page.selfContained) {
        return Put(out, std::string("<script src=\"") + kBookScriptName + "\"></script>\n");
    }
    // The page texts are optional and come before the script element opens, so their writer puts
    // out complete markup of its own.
    std::string error = page.writePageTexts ? page.writePageTexts(out) : std::string();
    if (error.empty()) error = Put(out, "<script>\n");
    if (error.empty()) error = WriteBookScript(out, page.bookPaths);
    // Base64 has no quotes, backslashes or "<", so the wasm can stand in a JavaScript string
    // inside the page without escaping. The script turns it back into bytes, one for each
    // character atob returns.
    if (error.empty())
        error = Put(out,
                    "var Module = {wasmBinary: (function (text) {\n"
                    "  var binary = atob(text), bytes = new Uint8Array(binary.length);\n"
                    "  for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);\n"
                    "  return bytes;\n})(\"");
    if (error.empty())
        error = PutFileBase64((fs::path(page.webReader) / kWebReaderWasm).string(), out);
    if (error.empty()) error = Put(out, "\")};\n</script>\n");
    return error;
}

// The app's and the reader's scripts, inline in a single file.
std::string PutInlineScripts(std::FILE* out, const ReaderPage& page) {
    // Inline scripts run in the order they stand in, so the app's script has run before the
    // reader's starts.
    std::string error = Put(out, "<script>\n");
    if (error.empty()) error = PutInline((fs::path(page.webReader) / kAppScript).string(), out);
    if (error.empty()) error = Put(out, "</script>\n<script>\n");
    if (error.empty())
        error = PutInline((fs::path(page.webReader) / kWebReaderScript).string(), out);
    if (error.empty()) error = Put(out, "</script>\n");
    return error;
}

std::string PutInlineStyle(std::FILE* out, const ReaderPage& page) {
    std::string error = Put(out, "<style>\n");
    if (error.empty()) error = PutInline((fs::path(page.webReader) / kAppStyle).string(), out);
    return error.empty() ? Put(out, "</style>\n") : error;
}

std::string PutInlineIcon(std::FILE* out, const ReaderPage& page) {
    std::string error = Put(out, "<link rel=\"icon\" href=\"data:image/svg+xml;base64,");
    if (error.empty()) error = PutFileBase64((fs::path(page.webReader) / kAppIcon).string(), out);
    return error.empty() ? Put(out, "\" type=\"image/svg+xml\">\n") : error;
}

std::string PutChangedLine(std::FILE* out, AppLine which, std::string_view line,
                           const ReaderPage& page) {
    const bool single = page.selfContained;
    switch (which) {
        case AppLine::Title:
            return Put(out, "<title>" + HtmlEscapedText(page.title) + " - reader</title>\n");
        case AppLine::Style:
            return single ? PutInlineStyle(out, page) : Put(out, std::string(line) + "\n");
        // The manifest's line never goes out itself: a self-contained page drops it, any other has
        // a preload of the wasm in its place.
        case AppLine::Manifest:
            // The wasm is fetched while the book's script loads, not after it.
            return single ? std::string()
                          : Put(out, std::string("<link rel=\"preload\" href=\"") + kWebReaderWasm +
                                         "\" as=\"fetch\" crossorigin>\n");
        case AppLine::Icon:
            return single ? PutInlineIcon(out, page) : Put(out, std::string(line) + "\n");
        // This and the next two cases make the page open on the book at once: the body changes its
        // class, the picker gets `hidden` and the reader loses it.
        case AppLine::Body:
            return Put(out, "<body class=\"book-inside\">\n");
        case AppLine::Picker:
            return Put(out, "<section id=\"picker\" hidden>\n");
        case AppLine::Reader:
            return Put(out, "<div id=\"reader\">\n");
        // The button is left out in both kinds of page.
        case AppLine::Another:
            return {};
        case AppLine::SiteLinks:
            return single ? std::string()
                          : Put(out,
                                "<a href=\"index.html\" data-text=\"stillPages\"></a>\n"
                                "<a href=\"pages.html\" data-text=\"allPages\"></a>\n");
        case AppLine::Book:
            return PutBookScripts(out, page);
        case AppLine::Script:
            return single ? PutInlineScripts(out, page) : Put(out, std::string(line) + "\n");
    }
    return {};
}

}  // namespace

// A folder given by the caller is the only one tried: when it lacks a file, the search does not go
// on to the installed places. `why` is set only when the result is empty.
std::string FindWebReader(const std::string& given, std::string& why) {
    if (!given.empty()) {
        const std::string missing = MissingWebReaderFile(given);
        if (missing.empty()) return given;
        why = Filled(Translated("%s holds no %s"), given.c_str(), missing.c_str());
        return {};
    }
    std::array<char, PATH_MAX> self{};
    // readlink adds no terminating zero, so the path is taken by the length it returns.
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length > 0) {
        const fs::path programDir =
            fs::path(std::string(self.data(), static_cast<std::size_t>(length))).parent_path();
        // For a program in /usr/bin these are /usr/bin/web and /usr/bin/../share/ctecka/web; the
        // first that holds all the files is used.
        for (const fs::path& candidate :
             {programDir / "web", programDir / ".." / "share" / "ctecka" / "web"}) {
            if (MissingWebReaderFile(candidate).empty()) return candidate.string();
        }
    }
    why = Translated(
        "the reader for the browser is not installed (build it with the web preset, or name "
        "its folder with --web-reader)");
    return {};
}

// The target is turned into UTF-8 first and then escaped byte by byte, so a letter outside ASCII
// becomes several escapes. A space is 0x20, its halves 2 and 0, so "P 2" ends the link as "P%202".
std::string ReaderPageLink(std::string_view target) {
    std::string link = std::string(kReaderPageName) + "#page=";
    for (const char c : BookTextToUtf8(target)) {
        const auto byte  = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.';
        if (plain) {
            link += c;
        } else {
            constexpr std::string_view kHex = "0123456789ABCDEF";
            link += '%';
            link += kHex[byte >> 4];
            link += kHex[byte & 15];
        }
    }
    return link;
}

// Writes a script that fills cteckaBook.files with pairs of path and content. Both are in base64,
// so a path keeps its exact bytes whatever their encoding and needs no escaping.
std::string WriteBookScript(std::FILE* out, const std::vector<std::string>& bookPaths) {
    std::string error = Put(out, "var cteckaBook = {files: []};\n");
    for (const std::string& path : bookPaths) {
        if (!error.empty()) break;
        const int fd = OpenBookFile(path);
        if (fd < 0)
            return Filled(Translated("cannot read %s of the book"), BookTextToUtf8(path).c_str());
        error = Put(out, "cteckaBook.files.push([\"" + Base64(path) + "\", \"");
        // PutBase64Of closes `fd` itself, so it is closed here only when that call is not made.
        if (error.empty()) {
            error = PutBase64Of(fd, out);
        } else {
            close(fd);
        }
        if (error.empty()) error = Put(out, "\"]);\n");
    }
    return error;
}

// Sets a property of Module, where PutBookScripts declares the variable, so this script must run
// after another has created Module.
std::string WriteWasmScript(std::FILE* out, const std::string& webReader) {
    std::string error = Put(out,
                            "Module.wasmBinary = (function (text) {\n"
                            "  var binary = atob(text), bytes = new Uint8Array(binary.length);\n"
                            "  for (var i = 0; i < binary.length; i++) bytes[i] = "
                            "binary.charCodeAt(i);\n"
                            "  return bytes;\n})(\"");
    if (error.empty()) error = PutFileBase64((fs::path(webReader) / kWebReaderWasm).string(), out);
    if (error.empty()) error = Put(out, "\");\n");
    return error;
}

std::string CopyWebReaderFile(const std::string& webReader, const std::string& name,
                              std::FILE* out) {
    const std::string path = (fs::path(webReader) / name).string();
    const int fd           = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    std::array<char, 65536> chunk{};
    std::string error;
    ssize_t got = 0;
    // The error is tested before the read, so a failed write ends the loop with `got` still above
    // 0 and its message is not replaced below.
    while (error.empty() && (got = read(fd, chunk.data(), chunk.size())) > 0) {
        error = Put(out, {chunk.data(), static_cast<std::size_t>(got)});
    }
    if (error.empty() && got < 0) error = path + ": " + std::strerror(errno);
    close(fd);
    return error;
}

std::string WriteReaderPage(std::FILE* out, const ReaderPage& page) {
    std::string app;
    if (std::string error = ReadWhole((fs::path(page.webReader) / kAppPage).string(), app);
        !error.empty()) {
        return error;
    }
    // The lines point into `app`, which therefore has to stay unchanged until the loop ends.
    const std::vector<std::string_view> lines = LinesOf(app);
    // All the lines are checked before the first write, so an app page that does not fit leaves
    // `out` untouched.
    std::string error                         = CheckAppLines(lines);
    for (const std::string_view line : lines) {
        if (!error.empty()) break;
        const std::optional<AppLine> changed = ChangedLine(line);
        // LinesOf took the newlines off, so each kept line gets one back, the last one too even if
        // the file had none there.
        error                                = changed ? PutChangedLine(out, *changed, line, page)
                                                       : Put(out, std::string(line) + "\n");
    }
    return error;
}

}  // namespace ctecka::kit

namespace ctecka::kit {
namespace {

// A bare name like "book.html" has an empty parent, which open would refuse; "." stands for the
// current folder.
std::string FolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// A name for a new file beside `path` that no other writer picks.
std::string ScratchName(const std::string& path, int attempt) {
    // For "out/book.html", process 1234 and attempt 0 this is "out/.book.html.1234-0". The process
    // number keeps apart programs running at the same time, the attempt number the tries of one
    // call.
    return (fs::path(FolderOf(path)) / ("." + fs::path(path).filename().string() + "." +
                                        std::to_string(getpid()) + "-" + std::to_string(attempt)))
        .string();
}

}  // namespace

// Returns a descriptor, open for reading and writing, of a file without a name in the folder of
// `path`; the caller closes it, and its space is then freed. On failure the result is negative and
// `error` says why.
int CreateScratchBeside(const std::string& path, std::string& error) {
    // O_TMPFILE makes a file that never has a name, but not every file system supports it. When
    // this fails, the loop creates a named file instead and removes the name at once.
    int fd = open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        const std::string name = ScratchName(path, attempt) + ".text";
        // O_EXCL makes the call fail if the name exists, even as a symbolic link, so no existing
        // file is opened or overwritten.
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) unlink(name.c_str());
        // Only a name already taken is worth another attempt; any other error, such as a folder
        // that cannot be written, would come back each time.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) error = FolderOf(path) + ": " + std::strerror(errno);
    return fd;
}

}  // namespace ctecka::kit
