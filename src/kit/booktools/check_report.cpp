/*
 * Turns the result of a book check into text for people and JSON for programs, for one book or for
 * a collection. Both forms keep the findings in the order they come in; the text is translated,
 * while the JSON has fixed English keys and severity names. The collection forms are built from
 * the finished reports of single books with a prefix put before each line, so a change to the
 * layout of one book's report shows in the collection's too.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "kit/booktools/book_check.h"
#include "kit/booktools/check_report.h"
#include "kit/booktools/page_text.h"
#include "l10n/translate.h"
#include "runtime/cp852.h"

namespace ctecka::kit {
namespace {

using Json = nlohmann::ordered_json;

// A text of the report as UTF-8. A file name is UTF-8 on most systems, but a book copied from
// DOS may keep code page 852 names.
std::string ReportText(const std::string& text) {
    // Json::dump throws on a string that is not valid UTF-8, so texts that may come from a book or
    // a path go through here before they enter the report.
    return FileNameToUtf8(text);
}

// A missing value becomes null instead of being left out, so each finding in the JSON has the same
// keys.
template <typename Number>
Json NumberOrNull(const std::optional<Number>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// An object on one line, {"kind": "page-missing", "file": ...}; any other value as is.
std::string OneLine(const Json& value) {
    // The loop below opens the brace with the first member, so an empty object has to leave here,
    // as "{}".
    if (!value.is_object() || value.empty()) return value.dump();
    std::string line;
    for (const auto& [key, member] : value.items()) {
        line += (line.empty() ? "{" : ", ") + Json(key).dump() + ": " + OneLine(member);
    }
    return line + "}";
}

// The report as people read it too: a line for each member, and in a list a line for each
// item.
std::string Layout(const Json& report) {
    // While `text` is empty no member has been written yet, which picks the opening brace instead
    // of a comma. The report must therefore be an object with at least one member.
    std::string text;
    for (const auto& [key, value] : report.items()) {
        text += (text.empty() ? "{\n  " : ",\n  ") + Json(key).dump() + ": ";
        // An empty list stays on the line of its key as "[]"; a list with items gets a line for
        // each.
        if (!value.is_array() || value.empty()) {
            text += OneLine(value);
            continue;
        }
        std::string items;
        for (const Json& item : value) {
            items += (items.empty() ? "[\n    " : ",\n    ") + OneLine(item);
        }
        text += items + "\n  ]";
    }
    return text + "\n}\n";
}

// Gives for example "byte 120, row 3, column 7", or nothing for a finding without a place. The
// row's part starts with a comma because it follows the offset. A finding with a row must have a
// column as well, since the column is read without a test of its own.
std::string Place(const Finding& finding) {
    std::string place;
    if (finding.offset) {
        place += Filled(Translated("byte %llu"), static_cast<unsigned long long>(*finding.offset));
    }
    if (finding.row) {
        place += Filled(Translated(", row %d, column %d"), *finding.row, *finding.column);
    }
    return place;
}

// "1 problem", "2 problems": `one` and `many` are formats of one %zu, in English.
std::string Counted(std::size_t count, const char* one, const char* many) {
    return Filled(TranslatedCount(one, many, count), count);
}

// These words go into the JSON and are not translated, so that programs can compare them;
// ShownSeverity gives the ones for people.
const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Problem:
            return "problem";
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            return "note";
    }
    // Reached only by a value outside the enum, which then counts as the gravest.
    return "problem";
}

std::size_t CountOf(const CheckResult& result, Severity severity) {
    return static_cast<std::size_t>(
        std::count_if(result.findings.begin(), result.findings.end(),
                      [&](const Finding& finding) { return finding.severity == severity; }));
}

// The name of a finding's severity in the text report, in the user's language.
const char* ShownSeverity(Severity severity) {
    switch (severity) {
        case Severity::Problem:
            return Translated("problem");
        case Severity::Warning:
            return Translated("warning");
        case Severity::Note:
            return Translated("note");
    }
    return Translated("problem");
}

// "A, B and C".
std::string Listed(const std::vector<std::string>& items) {
    // `items` must not be empty. With three items, the second is joined by ", " and the third,
    // being the last, by " and ".
    std::string text = items.front();
    for (std::size_t i = 1; i < items.size(); ++i) {
        text += (i + 1 == items.size() ? Translated(" and ") : ", ") + items[i];
    }
    return text;
}

// "No problems", "2 problems, 1 warning and 3 notes".
std::string Counts(const CheckResult& result) {
    const std::size_t problems      = CountOf(result, Severity::Problem);
    // The problems are listed even when there are none, which gives Listed the first item it
    // needs; warnings and notes appear only when there are some.
    std::vector<std::string> counts = {problems == 0
                                           ? std::string(Translated("No problems"))
                                           : Counted(problems, "%zu problem", "%zu problems")};
    if (const std::size_t warnings = CountOf(result, Severity::Warning); warnings > 0) {
        counts.push_back(Counted(warnings, "%zu warning", "%zu warnings"));
    }
    if (const std::size_t notes = CountOf(result, Severity::Note); notes > 0) {
        counts.push_back(Counted(notes, "%zu note", "%zu notes"));
    }
    return Listed(counts);
}

}  // namespace

std::string FormatCheckText(const CheckResult& result) {
    std::string text;
    for (const Finding& finding : result.findings) {
        text += finding.file.empty() ? std::string(Translated("book")) : TerminalText(finding.file);
        const std::string place = Place(finding);
        if (!place.empty()) text += ": " + place;
        text += ": ";
        // A problem is the plain case and goes unnamed; a warning or a note is named before its
        // message, as in "A.TXT: byte 5: warning: ...".
        if (finding.severity != Severity::Problem) {
            text += std::string(ShownSeverity(finding.severity)) + ": ";
        }
        text += TerminalText(finding.message) + " [" + finding.kind + "]\n";
    }
    // The findings gathered so far are still shown; this sentence takes the place of the counts.
    if (!result.readable) return text + Translated("The book cannot be read.") + "\n";
    // TRANSLATORS: the counts of findings; then of the pages and of the pictures.
    text += Filled(Translated("%s; %s and %s reached."), Counts(result).c_str(),
                   Counted(result.pagesSeen, "%zu page", "%zu pages").c_str(),
                   Counted(result.picturesSeen, "%zu picture", "%zu pictures").c_str());
    return text + "\n";
}

// The members come out in the order given here, as Json is the ordered kind. Layout ends the text
// with one line end, which FormatCollectionCheckJson takes off again.
std::string FormatCheckJson(const CheckResult& result, const std::string& bookPath) {
    Json findings = Json::array();
    for (const Finding& finding : result.findings) {
        findings.push_back({{"kind", ReportText(finding.kind)},
                            {"severity", SeverityName(finding.severity)},
                            {"file", ReportText(finding.file)},
                            {"offset", NumberOrNull(finding.offset)},
                            {"row", NumberOrNull(finding.row)},
                            {"column", NumberOrNull(finding.column)},
                            {"message", ReportText(finding.message)}});
    }
    return Layout({{"book", ReportText(bookPath)},
                   {"readable", result.readable},
                   {"pages_seen", result.pagesSeen},
                   {"pictures_seen", result.picturesSeen},
                   {"findings", std::move(findings)}});
}

}  // namespace ctecka::kit

namespace ctecka::kit {
namespace {

// An unreadable book is not counted here even when its check has problems, so this count and that
// of UnreadableBooks never share a book.
std::size_t BooksWithProblems(const std::vector<CheckedBook>& books) {
    return static_cast<std::size_t>(
        std::count_if(books.begin(), books.end(), [](const CheckedBook& book) {
            return book.result.readable && CountOf(book.result, Severity::Problem) > 0;
        }));
}

std::size_t UnreadableBooks(const std::vector<CheckedBook>& books) {
    return static_cast<std::size_t>(std::count_if(
        books.begin(), books.end(), [](const CheckedBook& book) { return !book.result.readable; }));
}

// `text` with `prefix` before each of its lines.
std::string Prefixed(const std::string& text, const std::string& prefix) {
    std::string lines;
    // std::min turns "no further line end" into the end of the text, so a last line without one is
    // still written, and gets one: "a\nb" with "> " gives "> a\n> b\n". An empty text stays empty.
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        lines += prefix + text.substr(start, end - start) + "\n";
    }
    return lines;
}

}  // namespace

std::string FormatCollectionCheckText(const std::vector<CheckedBook>& books) {
    std::string text;
    for (const CheckedBook& book : books) {
        text += Prefixed(FormatCheckText(book.result), TerminalText(book.path) + ": ");
    }
    // TRANSLATORS: the counts of the books of a collection: all, those with problems and those
    // that cannot be read.
    return text +
           Filled(Translated("Books checked: %zu, with problems: %zu, unreadable: %zu."),
                  books.size(), BooksWithProblems(books), UnreadableBooks(books)) +
           "\n";
}

std::string FormatCollectionCheckJson(const std::vector<CheckedBook>& books) {
    std::string items;
    for (const CheckedBook& book : books) {
        std::string object = FormatCheckJson(book.result, book.path);
        object.pop_back();  // its line end
        // Prefixed ends each line, the closing brace's too. That line end is taken off below so
        // that the comma before the next book, or the end of the list, follows the brace directly.
        items += (items.empty() ? "" : ",\n") + Prefixed(object, "    ");
        items.pop_back();
    }
    return "{\n  \"books\": [\n" + items +
           "\n  ],\n  \"books_checked\": " + std::to_string(books.size()) +
           ",\n  \"books_with_problems\": " + std::to_string(BooksWithProblems(books)) +
           ",\n  \"books_unreadable\": " + std::to_string(UnreadableBooks(books)) + "\n}\n";
}

}  // namespace ctecka::kit
