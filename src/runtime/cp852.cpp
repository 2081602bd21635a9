#include "runtime/cp852.h"

#include <array>

namespace ctecka {
namespace {

// The characters of bytes 128-255.
constexpr std::array<char16_t, 128> kCp852Upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7, 0x0142, 0x00EB, 0x0150, 0x0151,
    0x00EE, 0x0179, 0x00C4, 0x0106, 0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x0104, 0x0105, 0x017D, 0x017E, 0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A, 0x015E, 0x2563, 0x2551, 0x2557,
    0x255D, 0x017B, 0x017C, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x0111, 0x0110, 0x010E, 0x00CB,
    0x010F, 0x0147, 0x00CD, 0x00CE, 0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161, 0x0154, 0x00DA, 0x0155, 0x0170,
    0x00FD, 0x00DD, 0x0163, 0x00B4, 0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

// The small accented letters of the code page and their capitals, as the upper-case table of
// DOS's country information has them for code page 852.
struct CasePair {
    std::uint8_t small;
    std::uint8_t capital;
};
constexpr std::array<CasePair, 40> kCp852Capitals = {{
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x83, 0xB6},  // â Â
    {0x84, 0x8E},  // ä Ä
    {0x85, 0xDE},  // ů Ů
    {0x86, 0x8F},  // ć Ć
    {0x87, 0x80},  // ç Ç
    {0x88, 0x9D},  // ł Ł
    {0x89, 0xD3},  // ë Ë
    {0x8B, 0x8A},  // ő Ő
    {0x8C, 0xD7},  // î Î
    {0x92, 0x91},  // ĺ Ĺ
    {0x93, 0xE2},  // ô Ô
    {0x94, 0x99},  // ö Ö
    {0x96, 0x95},  // ľ Ľ
    {0x98, 0x97},  // ś Ś
    {0x9C, 0x9B},  // ť Ť
    {0x9F, 0xAC},  // č Č
    {0xA0, 0xB5},  // á Á
    {0xA1, 0xD6},  // í Í
    {0xA2, 0xE0},  // ó Ó
    {0xA3, 0xE9},  // ú Ú
    {0xA5, 0xA4},  // ą Ą
    {0xA7, 0xA6},  // ž Ž
    {0xA9, 0xA8},  // ę Ę
    {0xAB, 0x8D},  // ź Ź
    {0xAD, 0xB8},  // ş Ş
    {0xBE, 0xBD},  // ż Ż
    {0xC7, 0xC6},  // ă Ă
    {0xD0, 0xD1},  // đ Đ
    {0xD4, 0xD2},  // ď Ď
    {0xD8, 0xB7},  // ě Ě
    {0xE4, 0xE3},  // ń Ń
    {0xE5, 0xD5},  // ň Ň
    {0xE7, 0xE6},  // š Š
    {0xEA, 0xE8},  // ŕ Ŕ
    {0xEC, 0xED},  // ý Ý
    {0xEE, 0xDD},  // ţ Ţ
    {0xFB, 0xEB},  // ű Ű
    {0xFD, 0xFC},  // ř Ř
}};

// The lead bytes of multi-byte UTF-8 sequences: which bits mark them, how many continuation
// bytes follow and the smallest value that may be encoded so (longer forms are malformed).
struct Utf8Lead {
    unsigned char mask;
    unsigned char pattern;
    std::size_t continuationBytes;
    char32_t minimum;
};
constexpr std::array<Utf8Lead, 3> kUtf8Leads = {
    {{0xE0, 0xC0, 1, 0x80}, {0xF0, 0xE0, 2, 0x800}, {0xF8, 0xF0, 3, 0x10000}}};

std::string ToUtf8(std::string_view bytes, bool controlsInCaretNotation) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (controlsInCaretNotation && (byte < 32 || byte == 127)) {
            out.push_back('^');
            out.push_back(static_cast<char>(byte ^ 0x40));
        } else {
            AppendUtf8(out, Cp852ToUnicode(byte));
        }
    }
    return out;
}

}  // namespace

char32_t Cp852ToUnicode(std::uint8_t byte) {
    return byte < 0x80 ? char32_t{byte} : char32_t{kCp852Upper[byte - 0x80]};
}

std::optional<std::uint8_t> UnicodeToCp852(char32_t character) {
    if (character < 0x80) return static_cast<std::uint8_t>(character);
    for (std::size_t i = 0; i < kCp852Upper.size(); ++i) {
        if (kCp852Upper[i] == character) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

std::uint8_t Cp852Upper(std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return static_cast<std::uint8_t>(byte - 'a' + 'A');
    for (const CasePair& pair : kCp852Capitals) {
        if (pair.small == byte) return pair.capital;
    }
    return byte;
}

std::string Cp852Upper(std::string_view bytes) {
    std::string capitals(bytes);
    for (char& c : capitals) c = static_cast<char>(Cp852Upper(static_cast<std::uint8_t>(c)));
    return capitals;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    const Utf8Lead* form = nullptr;
    for (const Utf8Lead& candidate : kUtf8Leads) {
        if ((lead & candidate.mask) == candidate.pattern) form = &candidate;
    }
    if (form == nullptr) return std::nullopt;
    const std::size_t start = at;
    char32_t value          = lead & static_cast<unsigned char>(~form->mask);
    for (std::size_t k = 0; k < form->continuationBytes; ++k) {
        const unsigned next = at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
        if ((next & 0xC0) != 0x80) {
            at = start;
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3Fu);
        ++at;
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (value < form->minimum || value > 0x10FFFF || surrogate) {
        at = start;
        return std::nullopt;
    }
    return value;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!DecodeUtf8(text, at)) return false;
    }
    return true;
}

std::string Cp852ToUtf8(std::string_view bytes) {
    return ToUtf8(bytes, false);
}

std::string Cp852ToCaretUtf8(std::string_view bytes) {
    return ToUtf8(bytes, true);
}

}  // namespace ctecka
