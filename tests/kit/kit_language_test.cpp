// ctecka-kit in the user's language: its subcommands' help, their messages with the plural
// forms of counts, and the exported site's own words, Czech by default for a Czech user.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/test_locale.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

// Runs the ctecka-kit binary as a child process under a chosen locale and checks the words it
// prints and writes. Each test lists cases that pair a locale with expected fragments, starts the
// binary through `Kit`, then looks for the fragments in its output or in the files it wrote. Exit
// codes are checked too, and so are the kinds and severities in the JSON report, which must be the
// same in both locales. Input and output files lie in a temporary folder that each test object
// makes for itself and deletes at the end.
class KitLanguage : public ::testing::Test {
  protected:
    KitLanguage() {
        // mkdtemp overwrites the six X in place, so the pattern must end in them and be a writable
        // string; afterwards it holds the path of the folder just created.
        std::string pattern = (fs::temp_directory_path() / "ctecka-kit-language-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
    }
    ~KitLanguage() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    static ProcessResult Kit(const std::string& locale, std::vector<std::string> arguments) {
        // The program comes first in the command line. The vector is taken by value, so the
        // insertion leaves the caller's list as it was.
        arguments.insert(arguments.begin(), CTECKA_KIT_BINARY);
        return RunProcess(InLocale(locale, arguments));
    }

    fs::path dir;
};

TEST_F(KitLanguage, SubcommandsHelpFollowsTheLanguage) {
    struct Case {
        const char* subcommand;
        const char* locale;
        std::vector<std::string> parts;
    };
    // The same parts of each help text are looked for in both languages. They are fragments rather
    // than whole texts, so line breaks and other options may change without touching this table.
    const std::vector<Case> cases = {
        {"font",
         kCzechLocale,
         {"Použití: ctecka-kit font", "Obraz písma, který se zapíše (FONTY.OBR)",
          "Barva stínu (1-23), 0 bez stínu"}},
        {"font",
         "C",
         {"Usage: ctecka-kit font", "The font image to write (FONTY.OBR)",
          "Colour of the shadow (1-23), 0 for none"}},
        {"export",
         kCzechLocale,
         {"Složka, do které se web zapíše", "--lang", "Jazyk vlastního textu stránek",
          "Návratový kód: 0 po zápisu"}},
        {"export",
         "C",
         {"The folder to write the website to", "The language of the pages' own text",
          "Exit status: 0 when written"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subcommand) + " " + c.locale);
        const ProcessResult help = Kit(c.locale, {c.subcommand, "--help"});
        EXPECT_EQ(help.exitCode, 0) << help.standardError;
        ExpectHolds(help.standardOutput, c.parts);
    }
}

// Czech has a form for 1, one for 2 to 4 and one from 5 on; English one for 1 and one for the
// rest.
TEST_F(KitLanguage, ACountTakesThePluralFormOfTheLanguage) {
    struct Case {
        const char* locale;
        int colours;
        std::string told;
    };
    // The counts 1, 3 and 5 reach each of the three Czech forms once, and 1 and 3 both English
    // ones. The 25 is the size of the range 0-24 with both ends counted, so every case here is
    // short of colours.
    const Case cases[] = {
        {kCzechLocale, 1, "má 1 barvu; barvy 0-24 jich potřebují 25"},
        {kCzechLocale, 3, "má 3 barvy; barvy 0-24 jich potřebují 25"},
        {kCzechLocale, 5, "má 5 barev; barvy 0-24 jich potřebují 25"},
        {"C", 1, "has 1 colour; colours 0-24 take 25"},
        {"C", 3, "has 3 colours; colours 0-24 take 25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.colours));
        // All cases share one list file. Truncating it leaves exactly `colours` lines, with none
        // from the case before.
        std::ofstream list(Path("list.txt"), std::ios::trunc);
        for (int i = 0; i < c.colours; ++i) list << "10 20 30\n";
        // Closing flushes the lines to disk before the child process opens the file; without it
        // the child could read a shorter list and tell another count.
        list.close();
        const ProcessResult written =
            Kit(c.locale, {"palette", "write", Path("list.txt"), Path("FONT.PAL")});
        EXPECT_EQ(written.exitCode, 1);
        ExpectHolds(written.standardError, {c.told});
        // A refused list leaves no palette behind. The check also holds across cases, as they all
        // name the same output file.
        EXPECT_FALSE(fs::exists(Path("FONT.PAL")));
    }
}

// The site's own words are Czech for a Czech user unless --lang says otherwise, and the summary
// is in the user's language whatever the site's.
TEST_F(KitLanguage, ExportWritesTheSiteInTheLanguageOfTheMessagesOrOfLang) {
    struct Case {
        const char* locale;
        std::vector<std::string> lang;
        std::string interface;
        std::string summary;
    };
    // The first two cases leave the site's language to the locale. The last two set locale and
    // `--lang` against each other, so a summary that followed `--lang`, or pages that ignored it,
    // would fail.
    const std::vector<Case> cases = {
        {kCzechLocale, {}, "data-ui=\"startPage\">úvodní stránka</span>", "Zapsáno 14 stránek do"},
        {"C", {}, "data-ui=\"startPage\">start page</span>", "Wrote 14 pages to"},
        {"C", {"--lang", "cs"}, "data-ui=\"startPage\">úvodní stránka</span>", "Wrote 14 pages to"},
        {kCzechLocale,
         {"--lang", "en"},
         "data-ui=\"startPage\">start page</span>",
         "Zapsáno 14 stránek do"},
    };
    for (const Case& c : cases) {
        // `lang` is either empty or the option with its value, so index 1 exists whenever the
        // vector isn't empty.
        SCOPED_TRACE(std::string(c.locale) + (c.lang.empty() ? "" : " " + c.lang[1]));
        const std::string site = Path("site");
        // The previous case's site goes first, so the index.html read below can only come from
        // this run.
        fs::remove_all(site);
        std::vector<std::string> arguments = {"export", CTECKA_DEMO_BOOK, site};
        arguments.insert(arguments.end(), c.lang.begin(), c.lang.end());
        const ProcessResult exported = Kit(c.locale, arguments);
        ASSERT_EQ(exported.exitCode, 0) << exported.standardError;
        ExpectHolds(exported.standardOutput, {c.summary});
        const std::string start = ReadWholeFile(site + "/index.html");
        // The root element is expected to say "cs" in all four cases, `--lang en` included: the
        // option changes the interface words, not the language declared for the page.
        ExpectHolds(start, {"<html lang=\"cs\">", c.interface});
    }
    // A language that isn't offered ends with 64, not the 1 of a refused palette, and the target
    // folder isn't even created.
    const ProcessResult refused = Kit("C", {"export", "--lang", "de", CTECKA_DEMO_BOOK, Path("x")});
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_FALSE(fs::exists(Path("x")));
}

// The values of `key` in a JSON text, in order: what scripts read, which no language changes.
std::vector<std::string> JsonValues(const std::string& json, const std::string& key) {
    // The key goes into the pattern as it is, so it must hold no regex metacharacters. Only string
    // values match, and a value ends at the first quote, which suits plain words such as no-glyph
    // but not text with escaped quotes.
    const std::regex field("\"" + key + "\": *\"([^\"]*)\"");
    std::vector<std::string> values;
    // The iterator refers to both `json` and `field` while it runs, so neither may be a temporary.
    for (auto it = std::sregex_iterator(json.begin(), json.end(), field);
         it != std::sregex_iterator(); ++it) {
        values.push_back((*it)[1]);
    }
    return values;
}

// A book whose start page has a byte with no glyph twice and a link to a missing page, and a
// picture that no page draws: the findings in the user's language, their kinds the same.
TEST_F(KitLanguage, CheckTellsItsFindingsInTheLanguage) {
    const fs::path book = dir / "book";
    fs::create_directories(book / "OBRAZKY");
    const auto write = [&](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    // The two bars are the byte 0x7C that the report counts as 2, and CHYBI names a text that is
    // never written into this book.
    write(book / "MENU.BRT", "A||B#t1CHYBI#");
    std::string fontPalette;
    for (int i = 0; i < 25; ++i) fontPalette += std::to_string(i * 10) + " 0 0\r\n";
    // Drops the last CR LF. A CR at the end of FONT.PAL would make start-up skip the first byte of
    // GRAFIKA.PAL and so alter the first picture colour.
    fontPalette.resize(fontPalette.size() - 2);
    write(book / "FONT.PAL", fontPalette);
    std::string pictures;
    // Colours 25 to 255 make 231 lines, which with the 25 of FONT.PAL give all 256.
    for (int i = 25; i < 256; ++i) pictures += "0 " + std::to_string(i) + " 0\r\n";
    write(book / "GRAFIKA.PAL", pictures);
    write(book / "FONTY.OBR", std::string(4 + 237 * 132, '\1'));
    // The length must be given, as the bytes start with a zero that would end a C string at once.
    // They are a width of 1, a height of 1 and a single pixel of colour 7.
    write(book / "OBRAZKY" / "LOST", std::string("\0\1\0\1\7", 5));

    struct Case {
        const char* locale;
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {kCzechLocale,
         {"bajt 0x7C \"|\" nemá znak v písmu a nenakreslí nic; 2 krát na této stránce, poprvé zde",
          "odkaz 1 vede na \"TEXTY\\CHYBI\", který nelze otevřít: přechod po něm ukončí čtečku "
          "hlášením „CHYBA! Textovy soubor TEXTY\\CHYBI nelze otevrit!“",
          "tento obrázek nekreslí žádná dosažitelná stránka"}},
        {"C",
         {"byte 0x7C \"|\" has no glyph and draws nothing; 2 times on this page, first here",
          "link 1 leads to \"TEXTY\\CHYBI\", which cannot be opened: following it ends the reader "
          "with \"CHYBA! Textovy soubor TEXTY\\CHYBI nelze otevrit!\"",
          "no reachable page draws this picture"}},
    };
    // One list is added per locale in the order of the cases, so index 0 is the Czech run and
    // index 1 the "C" run.
    std::vector<std::vector<std::string>> kinds, severities;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const ProcessResult report = Kit(c.locale, {"check", book.string()});
        // The findings alone make the exit code 1, in the plain report as in the JSON one.
        EXPECT_EQ(report.exitCode, 1) << report.standardError;
        ExpectHolds(report.standardOutput, c.told);
        const ProcessResult json = Kit(c.locale, {"check", "--json", book.string()});
        EXPECT_EQ(json.exitCode, 1) << json.standardError;
        kinds.push_back(JsonValues(json.standardOutput, "kind"));
        severities.push_back(JsonValues(json.standardOutput, "severity"));
        // The message inside the JSON does follow the language. The third fragment is used because
        // it has no quotes or backslashes, which JSON would escape and so break a plain text
        // search.
        ExpectHolds(json.standardOutput, {c.told[2]});
    }
    const std::vector<std::string> expectedKinds = {"no-glyph", "page-missing",
                                                    "unreached-picture"};
    // The Czech run is held to the fixed list and the other run to the Czech one, so both the
    // kinds and their order must agree.
    EXPECT_EQ(kinds[0], expectedKinds);
    EXPECT_EQ(kinds[1], kinds[0]);
    EXPECT_EQ(severities[1], severities[0]);
}

}  // namespace
}  // namespace ctecka::testing
