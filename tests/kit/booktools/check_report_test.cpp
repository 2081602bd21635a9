// The check's report: one line per finding for people, one JSON object for scripts.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include "kit/booktools/book_check.h"
#include "support/book_fixture.h"
#include "support/run_process.h"
#include "support/test_locale.h"

namespace ctecka::testing {
namespace {

using kit::CheckResult;
using kit::Finding;

CheckResult TwoFindings() {
    CheckResult result;
    result.pagesSeen    = 2;
    result.picturesSeen = 1;
    result.findings     = {
            {.kind    = "page-missing",
             .file    = "tExTy/p2",
             .offset  = 12,
             .row     = 0,
             .column  = 3,
             .message = "link 3 leads to \"TEXTY\\P9\""},
            // A name kept in code page 852 by a DOS copy, and a control byte in a message.
            {.kind = "unreached-page", .file = "TEXTY/\xA0\xD8", .message = "tab\there"},
    };
    return result;
}

TEST(CheckReport, TextHasOneLinePerFindingAndASummary) {
    EXPECT_EQ(kit::FormatCheckText(TwoFindings()),
              "tExTy/p2: byte 12, row 0, column 3: link 3 leads to \"TEXTY\\P9\" [page-missing]\n"
              "TEXTY/áě: tab^Ihere [unreached-page]\n"
              "2 problems; 2 pages and 1 picture reached.\n");
    CheckResult clean;
    clean.pagesSeen = 1;
    EXPECT_EQ(kit::FormatCheckText(clean), "No problems; 1 page and 0 pictures reached.\n");
}

// The counts take the plural forms of the user's language: Czech has one for 1, one for 2 to 4
// and one for 5 and more.
TEST(CheckReport, CountsTakeThePluralFormsOfEachLanguage) {
    struct Language {
        const char* locale;
        std::map<std::size_t, std::string> summaries;  // by the count of everything
    };
    const Language languages[] = {
        {"C",
         {{1, "1 problem; 1 page and 1 picture reached.\n"},
          {2, "2 problems; 2 pages and 2 pictures reached.\n"},
          {5, "5 problems; 5 pages and 5 pictures reached.\n"}}},
        {kCzechLocale,
         {{1, "1 probl\u00E9m; p\u0159e\u010Dteno: 1 str\u00E1nka a 1 obr\u00E1zek.\n"},
          {2, "2 probl\u00E9my; p\u0159e\u010Dteno: 2 str\u00E1nky a 2 obr\u00E1zky.\n"},
          {5,
           "5 probl\u00E9m\u016F; p\u0159e\u010Dteno: 5 str\u00E1nek a 5 obr\u00E1zk\u016F.\n"}}},
    };
    for (const Language& language : languages) {
        const MessagesInLocale messages(language.locale);
        for (const auto& [count, summary] : language.summaries) {
            CheckResult result;
            result.pagesSeen    = count;
            result.picturesSeen = count;
            result.findings.assign(count, {.kind = "page-missing", .file = "P", .message = "m"});
            const std::string text = kit::FormatCheckText(result);
            EXPECT_TRUE(text.ends_with(summary)) << language.locale << ": " << text;
        }
    }
}

// A finding's place and severity are the user's language too; its message and kind are not
// the report's own words.
TEST(CheckReport, FindingsInCzech) {
    const MessagesInLocale czech(kCzechLocale);
    CheckResult result = TwoFindings();
    result.findings.push_back(
        {.kind = "renamed-name", .message = "renamed", .severity = kit::Severity::Warning});
    EXPECT_EQ(kit::FormatCheckText(result),
              "tExTy/p2: bajt 12, \u0159\u00E1dek 0, sloupec 3: link 3 leads to \"TEXTY\\P9\" "
              "[page-missing]\n"
              "TEXTY/\u00E1\u011B: tab^Ihere [unreached-page]\n"
              "kniha: varov\u00E1n\u00ED: renamed [renamed-name]\n"
              "2 probl\u00E9my a 1 varov\u00E1n\u00ED; p\u0159e\u010Dteno: 2 str\u00E1nky a 1 "
              "obr\u00E1zek.\n");
    // The report for scripts stays as it is whatever the language.
    EXPECT_NE(kit::FormatCheckJson(result, "b").find("\"severity\": \"warning\""),
              std::string::npos);
}

// A note does not make a book faulty; a warning does, as a problem does.

// A problem makes a book faulty; a warning only under --strict, a note never.
TEST(CheckReport, WarningsAndNotesAreMarkedAndCountedApart) {
    const Finding note    = {.kind     = "renamed-name",
                             .file     = "TEXTY/R",
                             .message  = "renamed",
                             .severity = kit::Severity::Note};
    const Finding warning = {.kind     = "ambiguous-name",
                             .file     = "TEXTY/R",
                             .message  = "two",
                             .severity = kit::Severity::Warning};
    const Finding problem = {.kind = "page-missing", .file = "MENU.BRT", .message = "gone"};
    struct Case {
        std::vector<Finding> findings;
        const char* summary;
        int exitCode;
        int strictExitCode;
    };
    for (const Case& c : {Case{{note}, "No problems and 1 note", 0, 0},
                          {{note, note}, "No problems and 2 notes", 0, 0},
                          {{warning, note}, "No problems, 1 warning and 1 note", 0, 1},
                          {{problem, warning}, "1 problem and 1 warning", 1, 1},
                          {{problem, note, problem}, "2 problems and 1 note", 1, 1}}) {
        CheckResult result;
        result.findings        = c.findings;
        const std::string text = kit::FormatCheckText(result);
        EXPECT_TRUE(text.ends_with(std::string(c.summary) + "; 0 pages and 0 pictures reached.\n"))
            << text;
        EXPECT_EQ(kit::CheckExitCode(result), c.exitCode) << c.summary;
        EXPECT_EQ(kit::CheckExitCode(result, true), c.strictExitCode) << c.summary;
    }
    CheckResult result;
    result.findings = {problem, warning, note};
    EXPECT_EQ(kit::FormatCheckText(result),
              "MENU.BRT: gone [page-missing]\n"
              "TEXTY/R: warning: two [ambiguous-name]\n"
              "TEXTY/R: note: renamed [renamed-name]\n"
              "1 problem, 1 warning and 1 note; 0 pages and 0 pictures reached.\n");
    const auto json = nlohmann::json::parse(kit::FormatCheckJson(result, "b"));
    EXPECT_EQ(json.at("findings").at(0).at("severity"), "problem");
    EXPECT_EQ(json.at("findings").at(1).at("severity"), "warning");
    EXPECT_EQ(json.at("findings").at(2).at("severity"), "note");
}

// Names of files are the book's: in the text report they cannot drive the terminal.
TEST(CheckReport, TextShowsControlCharactersAsTheConsoleDoes) {
    kit::CheckResult result;
    result.findings.push_back({.kind    = "page-missing",
                               .file    = "TEXTY/\x1b[2J\x1b]0;owned\x07",
                               .message = "leads to \x1b[31mred\xc2\x9b and \x7f"});
    EXPECT_EQ(kit::FormatCheckText(result),
              "TEXTY/^[[2J^[]0;owned^G: leads to ^[[31mred<U+009B> and ^? [page-missing]\n"
              "1 problem; 0 pages and 0 pictures reached.\n");
}

TEST(CheckReport, JsonEscapesAndGivesNullForMissingPlaces) {
    EXPECT_EQ(kit::FormatCheckJson(TwoFindings(), "my \"book\""),
              "{\n"
              "  \"book\": \"my \\\"book\\\"\",\n"
              "  \"readable\": true,\n"
              "  \"pages_seen\": 2,\n"
              "  \"pictures_seen\": 1,\n"
              "  \"findings\": [\n"
              "    {\"kind\": \"page-missing\", \"severity\": \"problem\", \"file\": \"tExTy/p2\", "
              "\"offset\": 12, \"row\": 0, "
              "\"column\": 3, \"message\": \"link 3 leads to \\\"TEXTY\\\\P9\\\"\"},\n"
              "    {\"kind\": \"unreached-page\", \"severity\": \"problem\", \"file\": "
              "\"TEXTY/áě\", \"offset\": null, \"row\": "
              "null, \"column\": null, \"message\": \"tab\\there\"}\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(kit::FormatCheckJson(CheckResult{}, "b"),
              "{\n  \"book\": \"b\",\n  \"readable\": true,\n  \"pages_seen\": 0,\n"
              "  \"pictures_seen\": 0,\n  \"findings\": []\n}\n");
}

TEST(CheckReport, JsonHoldsOnlyUtf8WhateverTheNames) {
    // Names kept in code page 852, one of them with the bytes of an overlong UTF-8 "/".
    CheckResult result;
    result.findings = {{.kind = "unreached-page", .file = "TEXTY/\xC0\xAF", .message = "m"},
                       {.kind = "unreached-page", .file = "TEXTY/\xA0\xD8\x01", .message = "m"}};
    const auto json =
        nlohmann::json::parse(kit::FormatCheckJson(result, "kn\xA1ha"), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_EQ(json.at("book"), "kníha");
    EXPECT_EQ(json.at("findings").at(0).at("file"), "TEXTY/└»");
    EXPECT_EQ(json.at("findings").at(1).at("file"), "TEXTY/áě^A");
}

// The command itself: exit status by outcome, findings on standard output, and no progress
// line when standard error is no terminal.
using CheckCommand = BookTest;

TEST_F(CheckCommand, ExitStatusTellsCleanProblemsAndUnreadable) {
    WriteStartUpFiles();
    const ProcessResult clean = RunProcess({CTECKA_KIT_BINARY, "check", root.string()});
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.standardOutput, "No problems; 1 page and 0 pictures reached.\n");
    EXPECT_EQ(clean.standardError, "");

    // The start page of this reference book links to nothing, which leaves the book's other
    // pages and its picture unreached.
    const std::string sample     = std::string(CTECKA_SAMPLES) + "/page-ab-e-c/book";
    const ProcessResult problems = RunProcess({CTECKA_KIT_BINARY, "check", sample});
    EXPECT_EQ(problems.exitCode, 1);
    EXPECT_NE(problems.standardOutput.find("[unreached-picture]"), std::string::npos);
    EXPECT_EQ(problems.standardError, "");

    const ProcessResult json = RunProcess({CTECKA_KIT_BINARY, "check", "--json", sample});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_TRUE(json.standardOutput.starts_with("{\n  \"book\": ")) << json.standardOutput;
    EXPECT_NE(json.standardOutput.find("\"kind\": \"unreached-picture\""), std::string::npos);

    const ProcessResult missing = RunProcess({CTECKA_KIT_BINARY, "check", "/nonexistent/book"});
    EXPECT_EQ(missing.exitCode, 2);
}

}  // namespace
}  // namespace ctecka::testing
