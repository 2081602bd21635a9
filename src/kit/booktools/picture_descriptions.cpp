/*
 * Writes and reads the text file that describes a book's pictures in words. Parsing goes line by
 * line: a heading sets the current picture, and a description line after it is stored under that
 * picture. PictureKey brings headings to one spelling, and a lookup in the result needs the same
 * form.
 */
#include "kit/booktools/picture_descriptions.h"

#include <fstream>

namespace ctecka::kit {
namespace {

// 1 MiB; what a larger file holds beyond that is not read.
constexpr std::size_t kMostBytes = 1U << 20;

// Taking "\r" as a blank lets lines that end in "\r\n" read like the rest.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

// "obrazky\krajina.obr" gives "OBRAZKY/KRAJINA.OBR". Only the letters a to z are raised; other
// bytes stay as they are.
std::string PictureKey(std::string_view bookPath) {
    std::string key(bookPath);
    for (char& c : key) {
        if (c == '\\') c = '/';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

std::string FormatPictureDescriptions(const PictureDescriptions& descriptions) {
    std::string text =
        "# What the book's pictures show, in words, for the tools that present the book in\n"
        "# other ways than its screens. Written by ctecka-kit build; the reader never reads it.\n";
    for (const auto& [picture, description] : descriptions) {
        text += "\n[" + picture + "]\ndescription = " + description + "\n";
    }
    return text;
}

PictureDescriptions ParsePictureDescriptions(std::string_view text) {
    PictureDescriptions descriptions;
    std::string picture;
    while (!text.empty()) {
        const std::size_t end       = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with('[') && line.ends_with(']')) {
            // An empty heading "[]" leaves no current picture, so descriptions are passed over
            // until the next heading.
            picture = PictureKey(Trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (picture.empty() || line.starts_with('#') || equals == std::string_view::npos ||
            Trimmed(line.substr(0, equals)) != "description") {
            continue;
        }
        // An empty value does not replace an earlier description, but a later one that has text
        // does.
        if (const std::string_view value = Trimmed(line.substr(equals + 1)); !value.empty()) {
            descriptions[picture] = value;
        }
    }
    return descriptions;
}

PictureDescriptions ReadPictureDescriptions(const std::string& bookFolder) {
    std::ifstream file(bookFolder + "/" + std::string(kPictureDescriptionsName), std::ios::binary);
    if (!file) return {};
    std::string text(kMostBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the buffer to the bytes really read, so no zero bytes of the filling reach the parser.
    text.resize(static_cast<std::size_t>(file.gcount()));
    return ParsePictureDescriptions(text);
}

}  // namespace ctecka::kit
