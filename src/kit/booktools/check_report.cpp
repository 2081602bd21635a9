#include <cstdio>

#include "kit/booktools/book_check.h"
#include "kit/booktools/page_text.h"

namespace ctecka::kit {
namespace {

// True when `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead          = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// A file name as stored: UTF-8 on most systems, but a book copied from DOS may keep code page
// 852 names.
std::string FileNameText(const std::string& name) {
    return IsUtf8(name) ? name : BookTextToUtf8(name);
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

template <typename Number>
std::string JsonNumber(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : "null";
}

std::string Place(const Finding& finding) {
    std::string place;
    if (finding.offset) place += "byte " + std::to_string(*finding.offset);
    if (finding.row) {
        place +=
            ", row " + std::to_string(*finding.row) + ", column " + std::to_string(*finding.column);
    }
    return place;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string FormatCheckText(const CheckResult& result) {
    std::string text;
    for (const Finding& finding : result.findings) {
        text += finding.file.empty() ? std::string("book") : FileNameText(finding.file);
        const std::string place = Place(finding);
        if (!place.empty()) text += ": " + place;
        text += ": " + finding.message + " [" + finding.kind + "]\n";
    }
    if (!result.readable) return text + "The book cannot be read.\n";
    text += result.findings.empty() ? std::string("No problems")
                                    : Plural(result.findings.size(), "problem", "problems");
    text += "; " + Plural(result.pagesSeen, "page", "pages") + " and " +
            Plural(result.picturesSeen, "picture", "pictures") + " reached.\n";
    return text;
}

std::string FormatCheckJson(const CheckResult& result, const std::string& bookPath) {
    std::string json = "{\n  \"book\": " + JsonString(FileNameText(bookPath)) + ",\n";
    json += "  \"readable\": " + std::string(result.readable ? "true" : "false") + ",\n";
    json += "  \"pages_seen\": " + std::to_string(result.pagesSeen) + ",\n";
    json += "  \"pictures_seen\": " + std::to_string(result.picturesSeen) + ",\n";
    json += "  \"findings\": [";
    const char* separator = "\n";
    for (const Finding& finding : result.findings) {
        json += separator;
        json += "    {\"kind\": " + JsonString(finding.kind) +
                ", \"file\": " + JsonString(FileNameText(finding.file)) +
                ", \"offset\": " + JsonNumber(finding.offset) +
                ", \"row\": " + JsonNumber(finding.row) +
                ", \"column\": " + JsonNumber(finding.column) +
                ", \"message\": " + JsonString(finding.message) + "}";
        separator = ",\n";
    }
    json += result.findings.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return json;
}

}  // namespace ctecka::kit
