// The check of the four files the reader loads at start-up, and the file reading the check shares.

#include <unistd.h>

#include <array>
#include <cerrno>

#include "display/font.h"
#include "kit/booktools/check_parts.h"
#include "runtime/book_files.h"

namespace ctecka::kit {

std::optional<std::string> ReadBookFile(std::string_view name) {
    const int fd = OpenBookFile(name);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return bytes;
}

Finding InFile(std::string kind, std::string file, std::string message) {
    return {.kind = std::move(kind), .file = std::move(file), .message = std::move(message)};
}

namespace {

constexpr char kEndOfFile            = 26;
constexpr std::size_t kFontImageSize = 4 + kAtlasColumns * kAtlasRows;

// Lines of a palette file as the palette reader takes them: LF, CR LF or CR end a line, a last
// line without an end counts, and the data ends at a run of bytes 26 that reaches the end.
std::size_t PaletteLines(std::string bytes) {
    while (!bytes.empty() && bytes.back() == kEndOfFile) bytes.pop_back();
    std::size_t lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
            ++lines;
        }
    }
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') ++lines;
    return lines;
}

struct PaletteFile {
    const char* name;
    std::size_t lines;
    int first;
};
constexpr std::array<PaletteFile, 2> kPaletteFiles = {
    {{"FONT.PAL", 25, 0}, {"GRAFIKA.PAL", 231, 25}}};

void CheckPalette(const PaletteFile& palette, const std::string& bytes, std::vector<Finding>& out) {
    const std::size_t lines = PaletteLines(bytes);
    if (lines >= palette.lines) return;
    const std::size_t firstMissing = static_cast<std::size_t>(palette.first) + lines;
    out.push_back(
        InFile("palette-short", ResolveBookName(palette.name),
               std::string(palette.name) + " has " + std::to_string(lines) + " of the " +
                   std::to_string(palette.lines) + " lines it needs: colours " +
                   std::to_string(firstMissing) + " to " +
                   std::to_string(static_cast<std::size_t>(palette.first) + palette.lines - 1) +
                   " come out black"));
}

}  // namespace

bool CheckStartUpFiles(std::vector<Finding>& out) {
    bool startPage = true;
    for (const char* name : {"MENU.BRT", "FONT.PAL", "GRAFIKA.PAL", "FONTY.OBR"}) {
        const auto bytes = ReadBookFile(name);
        if (!bytes) {
            out.push_back(InFile("startup-missing", name,
                                 std::string(name) +
                                     " cannot be opened: the reader ends at start-up"
                                     " with \"CHYBA! Nenalezen soubor " +
                                     name + "!\""));
            if (std::string_view(name) == "MENU.BRT") startPage = false;
            continue;
        }
        const std::string file = ResolveBookName(name);
        if (std::string_view(name) == "FONTY.OBR" && bytes->size() < kFontImageSize) {
            out.push_back(InFile("font-short", file,
                                 "FONTY.OBR has " + std::to_string(bytes->size()) +
                                     " bytes, fewer than " + std::to_string(kFontImageSize) +
                                     ": the rest of the font image is drawn in colour 26"));
        }
        for (const PaletteFile& palette : kPaletteFiles) {
            if (palette.name == std::string_view(name)) CheckPalette(palette, *bytes, out);
        }
    }
    return startPage;
}

}  // namespace ctecka::kit
