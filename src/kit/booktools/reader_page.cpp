#include "kit/booktools/reader_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "kit/booktools/page_text.h"
#include "runtime/book_files.h"

namespace ctecka::kit {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const auto byteAt      = [&](std::size_t at) {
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

std::string Put(std::FILE* out, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return std::strerror(errno);
    return {};
}

// Streams what `fd` holds to `out` in base64, a chunk at a time; closes `fd`.
std::string PutBase64Of(int fd, std::FILE* out) {
    std::array<char, 3 * 16384> chunk{};
    std::string error;
    for (;;) {
        std::size_t filled = 0;
        while (filled < chunk.size()) {
            const ssize_t got = read(fd, chunk.data() + filled, chunk.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = std::strerror(errno);
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (error.empty() && filled > 0) error = Put(out, Base64({chunk.data(), filled}));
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

// The reader's script, safe inside a <script> element: "</" never ends it early.
std::string PutInlineScript(const std::string& path, std::FILE* out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    std::string text;
    std::array<char, 65536> chunk{};
    ssize_t got = 0;
    while ((got = read(fd, chunk.data(), chunk.size())) > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    const int failed = errno;
    close(fd);
    if (got < 0) return path + ": " + std::strerror(failed);
    std::string safe;
    for (std::size_t i = 0; i < text.size(); ++i) {
        safe += text[i];
        if (text[i] == '<' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '!')) {
            safe += '\\';
        }
    }
    return Put(out, safe);
}

bool HoldsWebReader(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / kWebReaderScript, error) &&
           fs::is_regular_file(folder / kWebReaderWasm, error);
}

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

constexpr const char* kReaderStyle = R"(<style>
body { margin: 0; background: #111; color: #ddd; font-family: sans-serif; }
main { max-width: 960px; margin: 0 auto; padding: 8px; }
h1 { font-size: 1.2rem; }
#display { position: relative; width: 100%; aspect-ratio: 4 / 3; background: #000; }
#view { display: block; width: 100%; height: 100%; }
#text-screen { box-sizing: border-box; width: 100%; height: 100%; margin: 0; padding: 1% 2%; overflow: auto;
  background: #000; color: #aaa; font: 1rem/1.25 monospace; white-space: pre-wrap; }
#end { margin: 8px 0; }
#keys { display: none; flex-wrap: wrap; gap: 6px; margin: 8px 0; }
#keys button { flex: 1 0 3.2rem; min-height: 3.2rem; font-size: 1.4rem; }
.keys-shown #keys { display: flex; }
@media (hover: none) and (pointer: coarse) { #keys { display: flex; } #keys-switch { display: none; } }
button { background: #333; color: #eee; border: 1px solid #888; border-radius: 4px; padding: .3em .8em; }
a { color: #8cf; }
[hidden] { display: none !important; }
</style>
)";

std::string ReaderBody(const ReaderPage& page) {
    std::string html =
        "<main>\n<h1><span lang=\"cs\">" + HtmlEscapedText(page.title) +
        "</span> &ndash; reader</h1>\n" +
        "<div id=\"display\" lang=\"cs\">\n"
        "<canvas id=\"view\" hidden role=\"img\" aria-label=\"The reader's screen\"></canvas>\n"
        "<canvas id=\"screen\" width=\"320\" height=\"200\" hidden></canvas>\n"
        "<pre id=\"text-screen\" aria-live=\"polite\"></pre>\n</div>\n"
        "<div id=\"end\" hidden><p>The reader has ended (exit code <span id=\"exit-code\"></span>)."
        "</p><button id=\"again\" type=\"button\">Read again</button></div>\n"
        "<div id=\"keys\" role=\"group\" aria-label=\"On-screen keys\">\n";
    for (const char digit : std::string_view("1234567890")) {
        html += std::string("<button type=\"button\" data-key=\"") + digit + "\">" + digit +
                "</button>";
    }
    html +=
        "<button type=\"button\" data-key=\"Escape\">Esc</button>\n</div>\n"
        "<p><button id=\"keys-switch\" type=\"button\" aria-pressed=\"false\">On-screen keys"
        "</button></p>\n"
        "<noscript><p>The reader needs JavaScript.</p></noscript>\n";
    if (!page.selfContained) {
        html +=
            "<p><a href=\"index.html\">The book as still pages</a> &middot; "
            "<a href=\"pages.html\">all pages</a></p>\n";
    }
    return html;
}

}  // namespace

std::string FindWebReader(const std::string& given, std::string& why) {
    if (!given.empty()) {
        if (HoldsWebReader(given)) return given;
        why = given + " holds no " + kWebReaderScript + " and " + kWebReaderWasm;
        return {};
    }
    std::array<char, PATH_MAX> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length > 0) {
        const fs::path programDir =
            fs::path(std::string(self.data(), static_cast<std::size_t>(length))).parent_path();
        for (const fs::path& candidate :
             {programDir / "web", programDir / ".." / "share" / "ctecka" / "web"}) {
            if (HoldsWebReader(candidate)) return candidate.string();
        }
    }
    why =
        "the reader for the browser is not installed (build it with the web preset, or name "
        "its folder with --web-reader)";
    return {};
}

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

std::string WriteBookScript(std::FILE* out, const std::vector<std::string>& bookPaths) {
    std::string error = Put(out, "var cteckaBook = {files: []};\n");
    for (const std::string& path : bookPaths) {
        if (!error.empty()) break;
        const int fd = OpenBookFile(path);
        if (fd < 0) return "cannot read " + BookTextToUtf8(path) + " of the book";
        error = Put(out, "cteckaBook.files.push([\"" + Base64(path) + "\", \"");
        if (error.empty()) {
            error = PutBase64Of(fd, out);
        } else {
            close(fd);
        }
        if (error.empty()) error = Put(out, "\"]);\n");
    }
    return error;
}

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
    while (error.empty() && (got = read(fd, chunk.data(), chunk.size())) > 0) {
        error = Put(out, {chunk.data(), static_cast<std::size_t>(got)});
    }
    if (error.empty() && got < 0) error = path + ": " + std::strerror(errno);
    close(fd);
    return error;
}

std::string WriteReaderPage(std::FILE* out, const ReaderPage& page) {
    std::string error =
        Put(out,
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>" +
                HtmlEscapedText(page.title) + " - reader</title>\n" +
                // The wasm is fetched while the book's script loads, not after it.
                (page.selfContained ? std::string()
                                    : std::string("<link rel=\"preload\" href=\"") +
                                          kWebReaderWasm + "\" as=\"fetch\" crossorigin>\n") +
                kReaderStyle + "</head>\n<body>\n" + ReaderBody(page));
    if (error.empty() && page.writePageTexts) error = page.writePageTexts(out);
    if (error.empty()) error = Put(out, "</main>\n");
    if (!error.empty()) return error;
    if (!page.selfContained) {
        return Put(out, std::string("<script src=\"") + kBookScriptName +
                            "\"></script>\n<script src=\"" + kWebReaderScript +
                            "\"></script>\n</body>\n</html>\n");
    }
    error = Put(out, "<script>\n");
    if (error.empty()) error = WriteBookScript(out, page.bookPaths);
    if (error.empty())
        error = Put(out,
                    "var Module = {wasmBinary: (function (text) {\n"
                    "  var binary = atob(text), bytes = new Uint8Array(binary.length);\n"
                    "  for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);\n"
                    "  return bytes;\n})(\"");
    if (error.empty())
        error = PutFileBase64((fs::path(page.webReader) / kWebReaderWasm).string(), out);
    if (error.empty()) error = Put(out, "\")};\n</script>\n<script>\n");
    if (error.empty())
        error = PutInlineScript((fs::path(page.webReader) / kWebReaderScript).string(), out);
    if (error.empty()) error = Put(out, "</script>\n</body>\n</html>\n");
    return error;
}

}  // namespace ctecka::kit

namespace ctecka::kit {
namespace {

std::string FolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// A name for a new file beside `path` that no other writer picks.
std::string ScratchName(const std::string& path, int attempt) {
    return (fs::path(FolderOf(path)) / ("." + fs::path(path).filename().string() + "." +
                                        std::to_string(getpid()) + "-" + std::to_string(attempt)))
        .string();
}

}  // namespace

int CreateScratchBeside(const std::string& path, std::string& error) {
    int fd = open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        const std::string name = ScratchName(path, attempt) + ".text";
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) unlink(name.c_str());
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) error = FolderOf(path) + ": " + std::strerror(errno);
    return fd;
}

}  // namespace ctecka::kit
