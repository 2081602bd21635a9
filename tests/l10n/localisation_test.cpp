// The programs' own words in the user's language, as LANG and the variables over it say; the
// book's own messages as the book has them, whatever the language.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/translate.h"
#include "runtime/exit_codes.h"
#include "support/run_process.h"
#include "support/test_locale.h"

namespace ctecka::testing {
namespace {

ProcessResult RunIn(const std::string& locale, const std::vector<std::string>& argv) {
    return RunProcess(InLocale(locale, argv));
}

TEST(Languages, HelpTextsFollowTheLanguage) {
    struct Case {
        const char* program;
        const char* locale;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {CTECKA_KIT_BINARY,
         kCzechLocale,
         {"ctecka-kit: n\u00E1stroje pro tvorbu",
          "Pou\u017Eit\u00ED: ctecka-kit [VOLBY] "
          "PODP\u0158\u00CDKAZ",
          "Podp\u0159\u00EDkazy:",
          "check                       P\u0159e\u010Dte knihu jako \u010Dte\u010Dka"}},
        {CTECKA_KIT_BINARY,
         "C",
         {"ctecka-kit: tools for making", "Usage: ctecka-kit [OPTIONS] SUBCOMMAND",
          "Subcommands:", "check                       Reads a book as the reader does"}},
        {CTECKA_BINARY,
         kCzechLocale,
         {"ctecka: \u010Dte\u010Dka ilustrovan\u00FDch", "Volby:",
          "-h,--help                   Vyp\u00ED\u0161e tuto n\u00E1pov\u011Bdu a skon\u010D\u00ED",
          "--book TEXT                 V archivu nebo obrazu disku: slo\u017Eka uvnit\u0159"}},
        {CTECKA_BINARY,
         "C",
         {"ctecka: reader of illustrated",
          "Options:", "-h,--help                   Print this help message and exit"}},
    };
    for (const Case& c : cases) {
        const ProcessResult help = RunIn(c.locale, {c.program, "--help"});
        EXPECT_EQ(help.exitCode, 0) << c.program << " " << c.locale << ": " << help.standardError;
        ExpectHolds(help.standardOutput, c.parts);
    }
}

// LC_ALL stands over LANG, and LANGUAGE over both (unless the locale is "C"); a language with
// no catalogue falls through to the next one, and to English after the last.
TEST(Languages, TheVariablesOverLangAreFollowed) {
    struct Case {
        std::vector<std::string> environment;
        const char* usage;
    };
    for (const Case& c : {
             Case{{"LC_ALL=C", std::string("LANG=") + kCzechLocale}, "Usage: "},
             Case{{"LANGUAGE=cs", "LC_ALL=C.UTF-8"}, "Pou\u017Eit\u00ED: "},
             Case{{"LANGUAGE=de:cs", "LC_ALL=C.UTF-8"}, "Pou\u017Eit\u00ED: "},
             Case{{"LANGUAGE=de", std::string("LANG=") + kCzechLocale}, "Usage: "},
             Case{{"LANGUAGE=cs", "LC_ALL=C"}, "Usage: "},
         }) {
        std::vector<std::string> argv = {"/usr/bin/env", "-u",       "LANG", "-u",    "LC_MESSAGES",
                                         "-u",           "LANGUAGE", "-u",   "LC_ALL"};
        argv.insert(argv.end(), c.environment.begin(), c.environment.end());
        // LOCPATH finds the Czech locale where this machine has none of its own.
        const auto locale = LocaleEnvironment(kCzechLocale);
        if (const auto& path = locale.at("LOCPATH")) argv.push_back("LOCPATH=" + *path);
        argv.insert(argv.end(), {CTECKA_KIT_BINARY, "--help"});
        const ProcessResult help = RunProcess(argv);
        EXPECT_NE(help.standardOutput.find(std::string("\n") + c.usage), std::string::npos)
            << c.environment.front() << " " << c.environment.back() << ":\n"
            << help.standardOutput;
    }
}

// A message the catalogue has no entry for is the English given, in a language whose catalogue
// holds the others.
TEST(Languages, AMessageWithoutAnEntryStaysInEnglish) {
    const MessagesInLocale czech(kCzechLocale);
    EXPECT_STREQ(Translated("Subcommands"), "Podp\u0159\u00EDkazy");
    const char* english = "a message written after the catalogue";
    EXPECT_EQ(Translated(english), english);
}

TEST(Languages, UsageErrorsAndTheKitsMessagesInCzech) {
    const ProcessResult usage = RunIn(kCzechLocale, {CTECKA_BINARY, "--watch", "--headless"});
    EXPECT_EQ(usage.exitCode, kUsageError);
    EXPECT_TRUE(usage.standardError.starts_with(
        "ctecka: --watch pot\u0159ebuje okno, ne --headless\npou\u017Eit\u00ED: ctecka [--watch"))
        << usage.standardError;

    const ProcessResult unknown = RunIn(kCzechLocale, {CTECKA_KIT_BINARY, "chek"});
    EXPECT_EQ(
        unknown.standardError,
        "ctecka-kit: \"chek\" nen\u00ED podp\u0159\u00EDkaz; mysleli jste \"check\"?\n"
        "Podp\u0159\u00EDkazy: build, check, export, font, new, palette, picture, preview, show, "
        "text, web-app. V\u00EDce \u0159ekne --help.\n");

    // The start page of this book links to nothing: its other pages and its picture are
    // reported unreached.
    const std::string sample  = std::string(CTECKA_SAMPLES) + "/page-ab-e-c/book";
    const ProcessResult check = RunIn(kCzechLocale, {CTECKA_KIT_BINARY, "check", sample});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(
        check.standardOutput.find("; p\u0159e\u010Dteno: 1 str\u00E1nka a 0 obr\u00E1zk\u016F.\n"),
        std::string::npos)
        << check.standardOutput;
}

// The reader's messages are the book's: the title line, "Inicializuji ...", the "CHYBA!"
// lines come out the same in any language.
TEST(Languages, TheBooksMessagesStayAsTheyAre) {
    for (const char* sample :
         {"keys-missing-page", "startup-missing-grafika-pal", "keys-break-after-link"}) {
        const std::string book             = std::string(CTECKA_SAMPLES) + "/" + sample + "/book";
        const std::vector<std::string> run = {CTECKA_BINARY, "--headless", "--keys", "3", book};
        const ProcessResult english        = RunIn("C", run);
        const ProcessResult czech          = RunIn(kCzechLocale, run);
        EXPECT_NE(english.standardError.find("ctecka obrazkovych knih\n"), std::string::npos)
            << sample << ": " << english.standardError;
        EXPECT_EQ(czech.standardError, english.standardError) << sample;
        EXPECT_EQ(czech.standardOutput, english.standardOutput) << sample;
        EXPECT_EQ(czech.exitCode, english.exitCode) << sample;
    }
}

}  // namespace
}  // namespace ctecka::testing
