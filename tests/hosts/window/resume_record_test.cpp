// The record of the page each book was left on: where it is kept, what names it and what it
// holds.

#include "hosts/window/resume_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ctecka {
namespace {

namespace fs = std::filesystem;

// An absolute first argument wins and gets "/ctecka" appended. An empty or relative one counts as
// unset and falls back to the home folder, and with neither the result is empty.
TEST(ResumeRecord, IsKeptInTheStateFolder) {
    EXPECT_EQ(StateFolder("/state", "/home/u"), "/state/ctecka");
    EXPECT_EQ(StateFolder("", "/home/u"), "/home/u/.local/state/ctecka");
    EXPECT_EQ(StateFolder("relative", "/home/u"), "/home/u/.local/state/ctecka");
    EXPECT_EQ(StateFolder("", ""), "");
}

TEST(ResumeRecord, IsNamedByTheBooksPlaceAndItsStartPage) {
    const std::string name = ResumeRecordName("/books/kniha", "Start#t1P1#");
    // The same place and start page must give the same name each time, or a saved record would not
    // be found again.
    EXPECT_EQ(name, ResumeRecordName("/books/kniha", "Start#t1P1#"));
    EXPECT_NE(name, ResumeRecordName("/books/jina", "Start#t1P1#"));
    EXPECT_NE(name, ResumeRecordName("/books/kniha", "Start#t1P2#"));
    // The place and the page do not run into each other.
    EXPECT_NE(ResumeRecordName("/a", "bc"), ResumeRecordName("/ab", "c"));
    // The name serves as a single file name inside the state folder, so the slashes of the book's
    // path must not survive in it.
    EXPECT_EQ(name.find('/'), std::string::npos);
}

TEST(ResumeRecord, HoldsTheTargetOfALinkAndRefusesADamagedOne) {
    const std::string target =
        "\xFD"
        "eka\\P2";  // code page 852 bytes, as a link gives them
    EXPECT_EQ(ParseResumeRecord(FormatResumeRecord(target)), target);
    EXPECT_EQ(ParseResumeRecord(FormatResumeRecord("")), std::nullopt);  // the start page
    EXPECT_EQ(ParseResumeRecord("garbage\n"), std::nullopt);
    EXPECT_EQ(ParseResumeRecord("page " + std::string(256, 'x') + "\n"), std::nullopt);
    // The closing newline may be missing.
    EXPECT_EQ(ParseResumeRecord("page P1"), "P1");
}

TEST(ResumeRecord, IsWrittenWholeAndReadBackWithTheStartPageOfAnyLetterCase) {
    const fs::path scratch =
        fs::temp_directory_path() / ("ctecka-resume-" + std::to_string(getpid()));
    // A folder left by an earlier run with the same process id would break the first load below,
    // which expects no record.
    fs::remove_all(scratch);
    const std::string folder = (scratch / "state" / "ctecka").string();
    EXPECT_EQ(LoadResumeRecord(folder, "book-1"), std::nullopt);
    // Neither "state" nor "ctecka" exists yet, so saving has to create both. An empty result means
    // success.
    EXPECT_EQ(SaveResumeRecord(folder, "book-1", "P7"), "");
    EXPECT_EQ(LoadResumeRecord(folder, "book-1"), "P7");
    EXPECT_EQ(SaveResumeRecord(folder, "book-1", "P8"), "");
    EXPECT_EQ(LoadResumeRecord(folder, "book-1"), "P8");
    // The mask leaves the nine rwx bits, which must equal 0700: nothing for group or others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    fs::create_directories(scratch / "book");
    const int root = open((scratch / "book").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    EXPECT_EQ(ReadStartPage(root), std::nullopt);
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // it is read.
    std::ofstream(scratch / "book" / "Menu.Brt") << "Start#t1P1#";
    EXPECT_EQ(ReadStartPage(root), "Start#t1P1#");
    close(root);
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace ctecka
