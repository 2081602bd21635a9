#pragma once

#include <libintl.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace ctecka {

// The programs' own words in the user's language (gettext, the domain "ctecka"), English when
// there is no translation. The book's own messages are never passed through these.
inline constexpr const char* kTextDomain = "ctecka";

inline const char* Translated(const char* english) {
    return dgettext(kTextDomain, english);
}

// The form of a message for `count`, as the user's language has its plural forms.
inline const char* TranslatedCount(const char* one, const char* many, std::size_t count) {
    return dngettext(kTextDomain, one, many, static_cast<unsigned long>(count));
}

// Marks a text for translation where it is defined (a table); Translated() at its use.
constexpr const char* ToTranslate(const char* english) {
    return english;
}

// A translated printf format filled in: Filled(Translated("%zu pages"), count).
template <typename... Values>
std::string Filled(const char* format, Values... values) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int size = std::snprintf(nullptr, 0, format, values...);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
#pragma GCC diagnostic pop
    return text;
}

}  // namespace ctecka
