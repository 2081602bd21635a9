#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "kit/booktools/book_check.h"
#include "kit/booktools/page_text.h"
#include "runtime/cp852.h"

namespace ctecka::kit {
namespace {

using Json = nlohmann::ordered_json;

// A text of the report as UTF-8. A file name is UTF-8 on most systems, but a book copied from
// DOS may keep code page 852 names.
std::string ReportText(const std::string& text) {
    return FileNameToUtf8(text);
}

template <typename Number>
Json NumberOrNull(const std::optional<Number>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// An object on one line, {"kind": "page-missing", "file": ...}; any other value as is.
std::string OneLine(const Json& value) {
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
    std::string text;
    for (const auto& [key, value] : report.items()) {
        text += (text.empty() ? "{\n  " : ",\n  ") + Json(key).dump() + ": ";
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

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Problem:
            return "problem";
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            return "note";
    }
    return "problem";
}

std::size_t CountOf(const CheckResult& result, Severity severity) {
    return static_cast<std::size_t>(
        std::count_if(result.findings.begin(), result.findings.end(),
                      [&](const Finding& finding) { return finding.severity == severity; }));
}

// "No problems", "2 problems, 1 warning and 3 notes".
std::string Counts(const CheckResult& result) {
    const std::size_t problems      = CountOf(result, Severity::Problem);
    std::vector<std::string> counts = {problems == 0 ? std::string("No problems")
                                                     : Plural(problems, "problem", "problems")};
    if (const std::size_t warnings = CountOf(result, Severity::Warning); warnings > 0) {
        counts.push_back(Plural(warnings, "warning", "warnings"));
    }
    if (const std::size_t notes = CountOf(result, Severity::Note); notes > 0) {
        counts.push_back(Plural(notes, "note", "notes"));
    }
    std::string text = counts.front();
    for (std::size_t i = 1; i < counts.size(); ++i) {
        text += (i + 1 == counts.size() ? " and " : ", ") + counts[i];
    }
    return text;
}

}  // namespace

std::string FormatCheckText(const CheckResult& result) {
    std::string text;
    for (const Finding& finding : result.findings) {
        text += finding.file.empty() ? std::string("book") : TerminalText(finding.file);
        const std::string place = Place(finding);
        if (!place.empty()) text += ": " + place;
        text += ": ";
        if (finding.severity != Severity::Problem) {
            text += std::string(SeverityName(finding.severity)) + ": ";
        }
        text += TerminalText(finding.message) + " [" + finding.kind + "]\n";
    }
    if (!result.readable) return text + "The book cannot be read.\n";
    text += Counts(result) + "; " + Plural(result.pagesSeen, "page", "pages") + " and " +
            Plural(result.picturesSeen, "picture", "pictures") + " reached.\n";
    return text;
}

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
