// The messages about a book in a file in the user's language: those of the programs and those
// of the archive module they load, the latter written while an archive is read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/archive_fixture.h"
#include "support/run_process.h"
#include "support/test_locale.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

class SourceMessages : public ::testing::Test {
  protected:
    SourceMessages() {
        std::string pattern = (fs::temp_directory_path() / "ctecka-messages-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        scratch = pattern;
    }
    ~SourceMessages() override {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // `argv` in `locale`. glibc's newlocale(), which reading an archive calls, loses the copy
    // of LOCPATH it parses, and the tests set LOCPATH where the machine lacks the locale: the
    // sanitizer's leak check is told to pass over that loss alone.
    std::vector<std::string> In(const std::string& locale, const std::vector<std::string>& argv) {
        const fs::path suppressions = scratch / "locpath.supp";
        WriteBytes(suppressions, "leak:__argz_add_sep\n");
        std::vector<std::string> run = InLocale(locale, argv);
        run.insert(run.end() - static_cast<std::ptrdiff_t>(argv.size()),
                   "LSAN_OPTIONS=suppressions=" + suppressions.string());
        return run;
    }

    fs::path scratch;
};

TEST_F(SourceMessages, FollowTheLanguage) {
    const fs::path text = scratch / "text.bin";
    WriteBytes(text, "not an archive at all\n");
    std::vector<ArchiveEntry> withLink = FolderEntries(CTECKA_DEMO_BOOK);
    withLink.push_back({.name = "LINK", .kind = ArchiveEntry::Kind::SymbolicLink, .target = "x"});
    const fs::path linked = scratch / "linked.tar";
    WriteBytes(linked, LibarchiveArchive(withLink, "pax"));
    const fs::path large = scratch / "large.tar";
    WriteBytes(large, LibarchiveArchive({{.name = "BIG", .contents = std::string(3 << 20, 'x')}},
                                        "ustar"));

    struct Case {
        const char* label;
        std::vector<std::string> argv;
        const char* english;
        const char* czech;
    };
    const std::vector<Case> cases = {
        {"neither a folder nor a file",
         {CTECKA_KIT_BINARY, "check", "/dev/null"},
         "ctecka-kit check: /dev/null: neither a folder, nor an archive, nor a disk image\n",
         "ctecka-kit check: /dev/null: nen\u00ED slo\u017Eka, archiv ani obraz disku\n"},
        // Written by the archive module.
        {"no archive",
         {CTECKA_BINARY, "--headless", text.string()},
         ": not an archive that can be read: ",
         ": nen\u00ED archiv, kter\u00FD lze \u010D\u00EDst: "},
        // The module's reason inside the program's line.
        {"a link left out",
         {CTECKA_KIT_BINARY, "check", linked.string()},
         ": not unpacked: LINK (a link)\n",
         ": nerozbaleno: LINK (odkaz)\n"},
        // The program's limit, reached while the module reads.
        {"past the limit",
         {CTECKA_KIT_BINARY, "check", "--unpack-limit", "1", large.string()},
         ": the book unpacks to more than 1 MiB (--unpack-limit raises the limit)\n",
         ": kniha se rozbal\u00ED na v\u00EDce ne\u017E 1 MiB (mez zv\u00FD\u0161\u00ED "
         "--unpack-limit)\n"},
    };
    for (const Case& each : cases) {
        const ProcessResult english = RunProcess(In("C", each.argv));
        const ProcessResult czech   = RunProcess(In(kCzechLocale, each.argv));
        EXPECT_NE(english.standardError.find(each.english), std::string::npos)
            << each.label << ":\n"
            << english.standardError;
        EXPECT_NE(czech.standardError.find(each.czech), std::string::npos) << each.label << ":\n"
                                                                           << czech.standardError;
        EXPECT_EQ(czech.exitCode, english.exitCode) << each.label;
    }
}

}  // namespace
}  // namespace ctecka::testing
