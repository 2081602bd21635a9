// Books read from archives and disk images: the same screens as the folder they were made
// from, the same findings in the tools, nothing unpacked outside the private folder, and a
// clear message past a limit or for a damaged archive.

#include "sources/book_source.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "support/archive_fixture.h"
#include "support/run_process.h"

// posix_spawn takes the environment as an argument, and the spawned reader needs the TMPDIR that
// the fixture sets.
extern char** environ;

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;
using sources::OpenBookSource;
using sources::OpenedBook;
using sources::SourceRequest;
using Kind = ArchiveEntry::Kind;

// A scratch folder for a test, and TMPDIR pointing into it, so that every private folder the
// reader makes, in this process or in a child, can be seen and must be gone afterwards.
class SourceTest : public ::testing::Test {
  protected:
    // The scratch folder comes first, since Tmp() and the mtools settings lie inside it. The
    // variables are set in this process, so that the readers, tools and shells it starts inherit
    // them.
    SourceTest() {
        std::string pattern = (fs::temp_directory_path() / "ctecka-sources-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a string it can change. A
        // constructor cannot use ASSERT, hence the abort.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        scratch = pattern;
        fs::create_directory(Tmp());
        // Copied before setenv replaces the value, because the pointer from getenv need not
        // outlive that call.
        if (const char* before = std::getenv("TMPDIR")) savedTmp = before;
        setenv("TMPDIR", Tmp().c_str(), 1);
        UseCp852ForMtools(scratch / "mtoolsrc");
        setenv("MTOOLSRC", (scratch / "mtoolsrc").c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
    }
    // An empty savedTmp stands for a TMPDIR that was not set, so the variable is removed and not
    // set to nothing. The error of remove_all is dropped, as a destructor has no way to report it.
    ~SourceTest() override {
        if (savedTmp.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", savedTmp.c_str(), 1);
        }
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    [[nodiscard]] fs::path Tmp() const { return scratch / "tmp"; }
    // Counts the direct entries of Tmp(), not what lies inside them: 1 while one opened book holds
    // its private folder, 0 once it is gone.
    [[nodiscard]] std::size_t LeftInTmp() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(Tmp()), {}));
    }

    // A copy of the demo book at `folder` inside the scratch folder.
    fs::path DemoCopy(const std::string& folder) {
        // The folder's name matters to the archivers, which store it as the first part of each
        // path. fs::copy throws on a file that already exists, so a test must not reuse a name.
        const fs::path copy = scratch / folder;
        fs::copy(CTECKA_DEMO_BOOK, copy, fs::copy_options::recursive);
        return copy;
    }

    // A headless run of `book` with the keys given, and the screenshot it wrote.
    struct Run {
        ProcessResult process;
        std::string screen;
    };
    // Runs the reader as a child process, so that exit code, both outputs and the picture are
    // those a user would get. The options go before the book's path, which comes last.
    Run Read(const fs::path& book, const std::string& keys,
             const std::vector<std::string>& options = {}) {
        const fs::path shot = scratch / "shot.png";
        // Without this, a run that wrote no picture would be judged by the one from the run
        // before.
        fs::remove(shot);
        // The prefix goes in front, so that a program such as timeout is started and gets the
        // reader as its arguments.
        std::vector<std::string> argv = runPrefix;
        argv.insert(argv.end(),
                    {CTECKA_BINARY, "--headless", "--keys", keys, "--screenshot", shot.string()});
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(book.string());
        Run run{RunProcess(argv), ""};
        run.screen = ReadWholeFile(shot.string());
        return run;
    }

    void ExpectSameRun(const Run& got, const Run& wanted, const std::string& label) {
        EXPECT_EQ(got.process.exitCode, wanted.process.exitCode) << label;
        EXPECT_EQ(got.process.standardError, wanted.process.standardError) << label;
        EXPECT_EQ(got.process.standardOutput, wanted.process.standardOutput) << label;
        // Two runs that both failed to draw would have equal, empty screens; this keeps them from
        // passing. The pictures are then compared inside EXPECT_TRUE, so that a difference does
        // not print their raw bytes.
        EXPECT_FALSE(got.screen.empty()) << label;
        EXPECT_TRUE(got.screen == wanted.screen) << label << ": another screen";
    }

    // Runs a program that must succeed, for making fixtures.
    static void Make(const std::vector<std::string>& argv) {
        // The shell adds the sbin folders to PATH, where mkfs.fat often lives, and then becomes
        // the program. The last "sh" fills $0, and the arguments arrive through "$@" unsplit, so
        // names with spaces or brackets stay whole.
        std::vector<std::string> throughPath = {"/bin/sh", "-c",
                                                "PATH=\"$PATH:/usr/sbin:/sbin\" exec \"$@\"", "sh"};
        throughPath.insert(throughPath.end(), argv.begin(), argv.end());
        const ProcessResult made = RunProcess(throughPath);
        // A failed ASSERT leaves Make but not its caller: the test goes on with the failure
        // recorded.
        ASSERT_EQ(made.exitCode, 0) << argv.front() << ": " << made.standardError;
    }

    // A 1.44 MB floppy image (or one of `kibibytes`) holding the files of `folder` at its top.
    fs::path Floppy(const fs::path& folder, const std::string& name,
                    const std::string& kibibytes = "1440") {
        const fs::path image = scratch / name;
        // With -C mkfs.fat creates the file itself, and the size counts blocks of 1024 bytes.
        Make({"mkfs.fat", "-C", image.string(), kibibytes});
        std::vector<std::string> copy = {"mcopy", "-s", "-i", image.string()};
        // The entries are named one by one, so that they land at the top of the image; naming the
        // folder would put them one level down.
        for (const auto& entry : fs::directory_iterator(folder)) copy.push_back(entry.path());
        copy.push_back("::/");
        Make(copy);
        return image;
    }

    // A disk whose partition table lists a Linux partition, an empty FAT16 one and a FAT32 one
    // holding `folder` as a folder of its own.
    fs::path PartitionedDisk(const fs::path& folder) {
        const fs::path image = scratch / "disk.img";
        std::string sector(512, '\0');
        const auto entry = [&](int index, std::uint8_t type, std::uint32_t first) {
            // The table starts at byte 446 with 16 bytes to an entry, the type at +4 and the first
            // sector at +8, lowest byte first. Entry 2 starts at 446 + 32 = 478: its type goes to
            // 482, and 26624, which is 0x6800, to 486 as 00 68 00 00. The other fields stay zero.
            const std::size_t at = 446 + 16 * static_cast<std::size_t>(index);
            sector[at + 4]       = static_cast<char>(type);
            for (int byte = 0; byte < 4; ++byte) {
                sector[at + 8 + static_cast<std::size_t>(byte)] =
                    static_cast<char>((first >> (8 * byte)) & 0xFF);
            }
        };
        entry(0, 0x83, 2048);
        entry(1, 0x06, 10240);
        entry(2, 0x0C, 26624);
        sector[510] = '\x55';
        sector[511] = '\xAA';
        WriteBytes(image, sector);
        fs::resize_file(image, 40 * 1024 * 1024);
        // The offset counts sectors of 512 bytes and the size blocks of 1024. So 8192 blocks are
        // 16384 sectors, and this file system ends at 10240 + 16384 = 26624, where the next one
        // begins. It gets no files, so the reader has to look past a valid but empty FAT
        // partition.
        Make({"mkfs.fat", "--offset", "10240", image.string(), "8192"});
        Make({"mkfs.fat", "-F", "32", "--offset", "26624", image.string(), "34816"});
        // mcopy takes the offset after @@ in bytes, hence 26624 * 512 = 13631488.
        Make({"mcopy", "-s", "-i", image.string() + "@@" + std::to_string(26624 * 512),
              folder.string(), "::/"});
        return image;
    }

    fs::path scratch;
    std::string savedTmp;
    // What every run of Read goes through: a bound of time, say.
    std::vector<std::string> runPrefix;
};

// The folder's own run is the yardstick: each container must give the same exit code, outputs and
// picture. Comparing standard error too means that reading from a container may not add a message
// of its own.
TEST_F(SourceTest, EveryKindOfContainerShowsTheScreensOfTheBookFolder) {
    const fs::path book = DemoCopy("KNIHA");
    const Run wanted    = Read(book, "1");
    ASSERT_EQ(wanted.process.exitCode, 0) << wanted.process.standardError;
    // `top` has the start page at the root of the archive and `inside` has it under KNIHA/, so the
    // cases between them cover both places where the reader must find the book.
    const std::vector<ArchiveEntry> top    = FolderEntries(book);
    const std::vector<ArchiveEntry> inside = FolderEntries(book, "KNIHA/");
    const auto archive = [&](const std::string& name, const std::string& bytes) {
        WriteBytes(scratch / name, bytes);
        return scratch / name;
    };
    struct Case {
        std::string label;
        // A function and not a path, so that a container is made when its turn comes. The lambdas
        // hold references to the locals above and must not outlive the test body.
        std::function<fs::path()> make;
    };
    const std::vector<Case> cases = {
        {"zip as a DOS archiver stores it",
         [&] { return archive("a.zip", StoredZip(top, false)); }},
        {"zip, deflated, the book in a folder",
         [&] { return archive("b.zip", LibarchiveArchive(inside, "zip")); }},
        {"tar", [&] { return archive("c.tar", LibarchiveArchive(inside, "ustar")); }},
        {"tar.gz", [&] { return archive("d.tgz", LibarchiveArchive(top, "pax", "gzip")); }},
        {"tar.bz2", [&] { return archive("e.tbz", LibarchiveArchive(inside, "pax", "bzip2")); }},
        {"tar.xz", [&] { return archive("f.txz", LibarchiveArchive(top, "ustar", "xz")); }},
        {"7z", [&] { return archive("g.7z", LibarchiveArchive(inside, "7zip")); }},
        {"ISO 9660", [&] { return archive("h.iso", LibarchiveArchive(top, "iso9660")); }},
        {"ISO 9660 with a partition table in its system area, as one made to boot from a disk",
         [&] {
             // ISO 9660 leaves its first 16 sectors of 2048 bytes free, so a table in bytes 446 to
             // 511 harms nothing on the disc. The entry points to sector 1, byte 512, still in
             // that free area: a reader that followed the table would find no file system there,
             // so it has to recognise the ISO.
             std::string iso = LibarchiveArchive(top, "iso9660");
             iso[446 + 4]    = '\x0C';  // FAT32, starting at sector 1: the ISO's zeros
             iso[446 + 8]    = '\x01';
             iso[510]        = '\x55';
             iso[511]        = '\xAA';
             return archive("hybrid.iso", iso);
         }},
        {"cpio", [&] { return archive("i.cpio", LibarchiveArchive(inside, "cpio")); }},
        {"LHA",
         [&] {
             // The cd makes the stored paths start with KNIHA and not with the path of the scratch
             // folder.
             Make({"/bin/sh", "-c", "cd \"$1\" && jlha c j.lzh KNIHA >/dev/null", "sh",
                   scratch.string()});
             return scratch / "j.lzh";
         }},
        {"CAB, \\ between folders",
         [&] {
             // The shell expands both patterns, which name the entries of the book's folder and
             // those one level below it.
             Make({"/bin/sh", "-c", "cd \"$1\" && gcab -c -n l.cab KNIHA/* KNIHA/*/*", "sh",
                   scratch.string()});
             return scratch / "l.cab";
         }},
        {"FAT12 floppy", [&] { return Floppy(book, "k.img"); }},
        {"partitioned disk, the second FAT partition", [&] { return PartitionedDisk(book); }},
    };
    for (const Case& each : cases) {
        const fs::path container = each.make();
        ExpectSameRun(Read(container, "1"), wanted, each.label);
        // Other keys, with the folder read afresh for comparison, so that agreement does not rest
        // on one screen.
        ExpectSameRun(Read(container, "5 3"), Read(book, "5 3"), each.label);
        // The runs were child processes that have ended, so whatever is still in Tmp() was left by
        // them.
        EXPECT_EQ(LeftInTmp(), 0u) << each.label << ": the private folder is left behind";
    }
}

// A start page that links to TEXTY\ŘEKA, spelt in code page 852 as a DOS editor wrote it, and
// the same book with the name in ASCII.
std::vector<ArchiveEntry> LinkedBook(const fs::path& demo, const std::string& pageName) {
    // One name serves both as the file's name and as the bytes of the link. A caller that needs
    // the two in different encodings has to replace MENU.BRT afterwards, as the UTF-8 and floppy
    // cases below do.
    std::vector<ArchiveEntry> entries;
    for (ArchiveEntry& entry : FolderEntries(demo)) {
        if (entry.name == "MENU.BRT") entry.contents = "#t1" + pageName + "#Odkaz";
        if (entry.name == "TEXTY/OBSAH.BRT") {
            // The new page is a copy of OBSAH.BRT under pageName, and the original stays. It must
            // be taken before the entry is moved from below, or its contents would be gone.
            entries.push_back({.name = "TEXTY/" + pageName, .contents = entry.contents});
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

TEST_F(SourceTest, CzechNamesArriveAsTheArchiveOrImageHoldsThem) {
    const fs::path demo = DemoCopy("DEMO");
    // Split after the escape because "E" is a hex digit and would be read as part of it.
    const std::string cp852 =
        "\xFC"
        "EKA";  // ŘEKA
    const std::string utf8 =
        "\xC5\x98"
        "EKA";
    // The ASCII spelling sets the wanted screen. The key opens the link in the start page, and as
    // the linked page has the same text in each variant, equal screens mean that the name was
    // found.
    WriteBytes(scratch / "ascii.zip", StoredZip(LinkedBook(demo, "REKA"), false));
    const Run wanted = Read(scratch / "ascii.zip", "1");
    ASSERT_EQ(wanted.process.exitCode, 0) << wanted.process.standardError;

    // UTF-8 flag clear: the name's bytes are code page 852, and the page's link opens them.
    WriteBytes(scratch / "dos.zip", StoredZip(LinkedBook(demo, cp852), false));
    ExpectSameRun(Read(scratch / "dos.zip", "1"), wanted, "code page 852 names");

    // UTF-8 flag set: the name is unpacked in UTF-8, the form a copy on Linux has, which the
    // page's code page 852 link opens as it opens such a copy.
    std::vector<ArchiveEntry> flagged = LinkedBook(demo, utf8);
    for (ArchiveEntry& entry : flagged) {
        if (entry.name == "MENU.BRT") entry.contents = "#t1" + cp852 + "#Odkaz";
    }
    WriteBytes(scratch / "utf8.zip", StoredZip(flagged, true));
    {
        // Looks at the unpacked name directly, because the equal screen below would not show in
        // which encoding it was written. The block lets go of the opened book before the reader
        // runs.
        const OpenedBook opened = OpenBookSource({.path = (scratch / "utf8.zip").string()});
        ASSERT_EQ(opened.error, "");
        EXPECT_TRUE(fs::is_regular_file(fs::path(opened.folder) / "TEXTY" / utf8));
    }
    ExpectSameRun(Read(scratch / "utf8.zip", "1"), wanted, "UTF-8 names");

    // A floppy written by DOS in code page 852: its short names come out as the same bytes.
    const fs::path folder = scratch / "FLOPPY";
    // The files are laid out on the host under UTF-8 names, and mcopy turns them into code page
    // 852 by the settings that MTOOLSRC names. Folder entries can be passed over, since WriteBytes
    // makes the folders a file needs.
    for (const ArchiveEntry& entry : LinkedBook(demo, utf8)) {
        if (entry.kind == Kind::File) WriteBytes(folder / entry.name, entry.contents);
    }
    // Replaces the start page the loop has just written, whose link was in UTF-8.
    WriteBytes(folder / "MENU.BRT", "#t1" + cp852 + "#Odkaz");
    ExpectSameRun(Read(Floppy(folder, "czech.img"), "1"), wanted, "floppy with Czech names");
}

TEST_F(SourceTest, AFloppysLongNamesAreTakenAsTheyAreNotAsPatterns) {
    // Read as a pattern, A[1].TXT matches A1.TXT. Both files exist with different contents, so a
    // name taken as a pattern would give "plain" for the bracketed file and fail the test, not
    // pass for a missing file.
    const fs::path folder = scratch / "NAMES";
    WriteBytes(folder / "A[1].TXT", "bracketed");
    WriteBytes(folder / "A1.TXT", "plain");
    WriteBytes(folder / "Dlouhé jméno.txt", "long");
    const OpenedBook opened = OpenBookSource({.path = Floppy(folder, "names.img").string()});
    ASSERT_EQ(opened.error, "");
    EXPECT_EQ(ReadWholeFile(opened.folder + "/A[1].TXT"), "bracketed");
    EXPECT_EQ(ReadWholeFile(opened.folder + "/A1.TXT"), "plain");
    // Written in code page 852, as DOS would spell it.
    EXPECT_EQ(ReadWholeFile(opened.folder + "/Dlouh\x82 jm\x82no.txt"), "long");
}

TEST_F(SourceTest, EntriesThatLeadOutOfTheBookAreNeverUnpacked) {
    std::vector<ArchiveEntry> entries       = FolderEntries(CTECKA_DEMO_BOOK);
    // The first five are plain files with bad names, and the ZIP below takes exactly those. The
    // links, devices and the deep path after them go into the tar alone, so a new entry has to
    // keep to this order.
    const std::vector<ArchiveEntry> hostile = {
        {.name = "../x", .contents = "climbs"},
        {.name = "/etc/x", .contents = "absolute"},
        {.name = "TEXTY/../../y", .contents = "climbs back"},
        {.name = "C:\\z", .contents = "drive"},
        {.name = "..\\w", .contents = "climbs the DOS way"},
        {.name = "LINK", .kind = Kind::SymbolicLink, .target = "/etc/passwd"},
        {.name = "TEXTY/UP", .kind = Kind::SymbolicLink, .target = "../../outside"},
        {.name = "HARD", .kind = Kind::HardLink, .target = "/etc/passwd"},
        {.name = "NULL", .kind = Kind::CharacterDevice},
        {.name = "FIFO", .kind = Kind::Fifo},
        {.name =
             [] {
                 // Gives D/ forty times and then x, a path of 81 characters. It never leaves the
                 // book; its depth is what must get it refused.
                 std::string deep;
                 for (int i = 0; i < 40; ++i) deep += "D/";
                 return deep + "x";
             }(),
         .contents = "too deep to walk"},
    };
    // The book comes first and the hostile entries after it, so the tar also shows that refusing
    // an entry does not spoil the good ones.
    entries.insert(entries.end(), hostile.begin(), hostile.end());
    WriteBytes(scratch / "hostile.tar", LibarchiveArchive(entries, "pax"));
    WriteBytes(scratch / "hostile.zip", StoredZip({hostile.begin(), hostile.begin() + 5}, false));
    for (const std::string archive : {"hostile.tar", "hostile.zip"}) {
        {
            // The inner block bounds the life of the opened book: one private folder while it
            // lives, none after the closing brace.
            const OpenedBook opened = OpenBookSource({.path = (scratch / archive).string()});
            ASSERT_EQ(opened.error, "") << archive;
            // The tar must report each of the 11 hostile entries as skipped, the ZIP its five.
            const std::size_t refused = archive == "hostile.tar" ? hostile.size() : 5;
            EXPECT_EQ(opened.skipped.size(), refused) << archive;
            // Nothing beside the private folder, and in it only folders and regular files, each
            // one of the book's.
            EXPECT_EQ(LeftInTmp(), 1u);
            std::set<std::string> names;
            for (const auto& item : fs::recursive_directory_iterator(opened.folder)) {
                // symlink_status looks at the entry itself; plain status would follow a link and
                // report the type of its target.
                const auto status = fs::symlink_status(item.path()).type();
                EXPECT_TRUE(status == fs::file_type::regular || status == fs::file_type::directory)
                    << item.path();
                names.insert(item.path().lexically_relative(opened.folder).string());
            }
            // For the tar the count must equal the book's own entries, folders included, so even
            // an empty folder left from the refused deep path would show. The ZIP held nothing but
            // refused names, so there the count is 0.
            EXPECT_EQ(names.size(),
                      FolderEntries(CTECKA_DEMO_BOOK).size() * (archive == "hostile.tar" ? 1 : 0))
                << archive;
            for (const char* outside : {"x", "y", "z", "w"}) {
                // "../x" taken literally would land beside the private folder, and one step
                // further up is the scratch folder, so both places are searched.
                EXPECT_FALSE(fs::exists(scratch / outside)) << outside;
                EXPECT_FALSE(fs::exists(Tmp() / outside)) << outside;
            }
        }
        EXPECT_EQ(LeftInTmp(), 0u) << archive;
    }
    // Refused entries do not make the run fail: the book opens with exit code 0, and standard
    // error names what was left out and why.
    const ProcessResult run = RunProcess({CTECKA_BINARY, "--headless", (scratch / "hostile.tar")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.standardError.find("hostile.tar: not unpacked: ../x (leads out of the book)"),
              std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("not unpacked: LINK (a link)"), std::string::npos);
}

TEST_F(SourceTest, LimitsCountTheBytesActuallyUnpacked) {
    const std::string mib(1 << 20, 'x');
    const auto file = [&](const std::string& name, int mebibytes) {
        std::string contents;
        for (int i = 0; i < mebibytes; ++i) contents += mib;
        return ArchiveEntry{.name = name, .contents = contents};
    };
    struct Case {
        std::string label;
        std::vector<int> files;  // MiB each
        std::uint64_t fileMiB;
        std::uint64_t bookMiB;
        std::string error;  // "" when it unpacks
    };
    // The last two cases share their files, 2 + 2 = 4 MiB: a limit of 3 refuses them and a limit
    // of exactly 4 lets them through, so a limit is the largest size allowed. In the first case 3
    // MiB breaks the file limit of 2 long before the book limit of 512.
    const std::vector<Case> cases = {
        {"a file past the file limit", {3}, 2, 512, "0 unpacks to more than 2 MiB"},
        {"a file within a raised limit", {3}, 4, 512, ""},
        {"files past the book limit", {2, 2}, 64, 3, "the book unpacks to more than 3 MiB"},
        {"files within the book limit", {2, 2}, 64, 4, ""},
    };
    for (const Case& each : cases) {
        std::vector<ArchiveEntry> entries;
        for (const int size : each.files) {
            // A file is named by its position, so the first is "0", which is the name the expected
            // message starts with.
            entries.push_back(file(std::to_string(entries.size()), size));
        }
        WriteBytes(scratch / "sized.tgz", LibarchiveArchive(entries, "ustar", "gzip"));
        // The limits are given in bytes: shifting by 20 turns 2 MiB into 2097152.
        const OpenedBook opened = OpenBookSource(
            {.path   = (scratch / "sized.tgz").string(),
             .limits = {.fileBytes = each.fileMiB << 20, .bookBytes = each.bookMiB << 20}});
        EXPECT_EQ(opened.overLimit, !each.error.empty()) << each.label;
        // Compares the start of the message, which may go on after the limit.
        EXPECT_EQ(opened.error.substr(0, each.error.size()), each.error) << each.label;
    }
    EXPECT_EQ(LeftInTmp(), 0u);

    // A gigabyte of zeros in a megabyte: the run ends at the limit, with its message.
    WriteBytes(scratch / "bomb.zip", ZeroBombZip("KNIHA/NULY", std::uint64_t{1} << 30));
    // The reader and the tools both have to stop at their default limits. In the last command a
    // file limit of 2048 MiB lets the gigabyte through, so it is the limit for the whole book that
    // must end the run.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{CTECKA_BINARY, "--headless", (scratch / "bomb.zip")},
          {CTECKA_KIT_BINARY, "check", (scratch / "bomb.zip")},
          {CTECKA_BINARY, "--headless", "--unpack-file-limit", "2048", (scratch / "bomb.zip")}}) {
        const ProcessResult run = RunProcess(argv);
        // Going past a limit ends the tools with 66 as well, unlike a damaged archive, for which
        // check ends with 2.
        EXPECT_EQ(run.exitCode, 66) << argv[1];
        EXPECT_NE(run.standardError.find("bomb.zip: "), std::string::npos);
        EXPECT_NE(run.standardError.find("unpacks to more than"), std::string::npos)
            << run.standardError;
        EXPECT_EQ(LeftInTmp(), 0u);
    }
}

// Waits until `done` holds, checking every few milliseconds; false if it never does within a
// minute. No figure of time is asserted: the minute only keeps a broken run from hanging.
bool Eventually(const std::function<bool()>& done) {
    // 60000 / 5 gives 12000 tries of 5 ms each, a minute of sleeping in all. The check after the
    // loop counts what came true during the last sleep.
    for (int tries = 0; tries < 60000 / 5; ++tries) {
        if (done()) return true;
        usleep(5000);
    }
    return done();
}

TEST_F(SourceTest, ARunKilledWhileItUnpacksLeavesNothingBehind) {
    WriteBytes(scratch / "bomb.zip", ZeroBombZip("KNIHA/NULY", std::uint64_t{1} << 30));
    const std::string bomb  = (scratch / "bomb.zip").string();
    // Both limits are raised to 4096 MiB, so that the gigabyte does not end the run before the
    // signal does. posix_spawn wants pointers to non-const characters although it leaves them
    // unchanged, and the list must end with a null.
    std::vector<char*> argv = {
        const_cast<char*>(CTECKA_BINARY),         const_cast<char*>("--headless"),
        const_cast<char*>("--unpack-file-limit"), const_cast<char*>("4096"),
        const_cast<char*>("--unpack-limit"),      const_cast<char*>("4096"),
        const_cast<char*>(bomb.c_str()),          nullptr};
    // The reader alone, and its whole process group, as `timeout -s KILL` kills it.
    for (const bool wholeGroup : {false, true}) {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // With group 0 the child leads a new process group whose number is its own. Killing the
        // group below then reaches the reader and what it started, but not this test.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t reader = -1;
        ASSERT_EQ(posix_spawn(&reader, CTECKA_BINARY, nullptr, &attributes, argv.data(), environ),
                  0);
        posix_spawnattr_destroy(&attributes);
        // Killed once it has begun to unpack: its private folder is there and holds the bomb.
        const bool unpacking = Eventually([&] {
            for (const auto& entry : fs::recursive_directory_iterator(Tmp())) {
                std::error_code error;
                if (entry.path().filename() == "NULY" && fs::file_size(entry.path(), error) > 0) {
                    return true;
                }
            }
            return false;
        });
        // The signal is sent and the child collected before the ASSERT, so that a wait that failed
        // does not leave a reader running.
        kill(wholeGroup ? -reader : reader, SIGKILL);
        int status = 0;
        waitpid(reader, &status, 0);
        ASSERT_TRUE(unpacking) << wholeGroup;
        EXPECT_TRUE(WIFSIGNALED(status)) << wholeGroup;
        // SIGKILL gives the reader no chance to tidy up, so the removal has to be done by
        // something that outlives it, even when its whole group dies. That may take a moment,
        // hence the wait.
        EXPECT_TRUE(Eventually([&] { return LeftInTmp() == 0; }))
            << "the private folder is left, whole group killed: " << wholeGroup;
    }
}

TEST_F(SourceTest, FoldersLeftByRunsThatAreGoneAreRemovedByTheNextThatUnpacks) {
    std::string error;
    // Held by this process for the whole test, as the folder of a run that still goes on.
    const std::optional<sources::PrivateFolder> live = sources::PrivateFolder::Make(error);
    ASSERT_TRUE(live) << error;
    pid_t gone              = -1;
    std::vector<char*> argv = {const_cast<char*>("/bin/true"), nullptr};
    // A short program is started and collected, which gives a process number that was in use and
    // now belongs to no running process.
    ASSERT_EQ(posix_spawn(&gone, "/bin/true", nullptr, nullptr, argv.data(), environ), 0);
    waitpid(gone, nullptr, 0);
    const std::string self   = std::to_string(getpid());
    const fs::path elsewhere = scratch / "elsewhere";
    WriteBytes(elsewhere / "KEEP", "kept");
    struct Case {
        std::string name;
        bool removed;
    };
    // The second name carries the number of this test, which is running, and must still go: a live
    // process number alone does not keep a folder. The folders that stay are the live one, one
    // that names no process and a link.
    const std::vector<Case> cases = {
        {"ctecka-unpacked-" + std::to_string(gone) + "-1-aaaaaa", true},  // its run is gone
        {"ctecka-unpacked-" + self + "-1-bbbbbb", true},      // its number is another run's now
        {fs::path(live->Path()).filename().string(), false},  // its run goes on
        {"ctecka-unpacked-cccccc", false},                    // it names no run
        {"ctecka-unpacked-1-1-link", false},                  // a link, not followed
    };
    for (const Case& each : cases) {
        if (each.name.ends_with("link")) {
            fs::create_directory_symlink(elsewhere, Tmp() / each.name);
        } else {
            // For the live folder this adds a file to what is already there; for the others it
            // makes the folder as well.
            WriteBytes(Tmp() / each.name / "FILE", "left");
        }
    }
    WriteBytes(scratch / "book.zip", StoredZip(FolderEntries(CTECKA_DEMO_BOOK), false));
    // Nothing asks for the clean-up. A normal run that has a ZIP to unpack must do it by the way
    // and still succeed.
    EXPECT_EQ(RunProcess({CTECKA_BINARY, "--headless", (scratch / "book.zip")}).exitCode, 0);
    for (const Case& each : cases) {
        // The status of the entry itself is asked for, so that the link counts as present whatever
        // its target is.
        EXPECT_EQ(!fs::exists(fs::symlink_status(Tmp() / each.name)), each.removed) << each.name;
    }
    // The link's target held a file: it shows that the clean-up did not reach through the link
    // either.
    EXPECT_EQ(ReadWholeFile((elsewhere / "KEEP").string()), "kept");
}

TEST_F(SourceTest, DamagedArchivesEndWithAClearMessage) {
    const std::string zip = StoredZip(FolderEntries(CTECKA_DEMO_BOOK), false);
    const std::string tgz = LibarchiveArchive(FolderEntries(CTECKA_DEMO_BOOK), "ustar", "gzip");
    std::string badCrc    = StoredZip({{.name = "MENU.BRT", .contents = "#t1P1#"}}, false);
    // The first header of a ZIP takes 30 bytes and then the name, here 8, so the data begins at
    // byte 38. There '#', 0x23, becomes 0x76, while the stored CRC stays that of the old contents.
    badCrc[30 + std::string("MENU.BRT").size()] ^= 0x55;  // the file's first byte
    struct Case {
        std::string label;
        std::string bytes;
        std::string message;
    };
    // Two messages are told apart: a file recognised as an archive but broken is damaged, while
    // text or an empty file is no archive at all. The floppy is one sector long, 22 + 490 = 512
    // bytes, and must be taken for a disk image although nothing follows.
    const std::vector<Case> cases = {
        {"a zip cut in half", zip.substr(0, zip.size() / 2), "damaged archive: "},
        {"a tar.gz cut short", tgz.substr(0, tgz.size() - 100), "damaged archive: "},
        {"a zip whose data fails its CRC", badCrc, "damaged archive: "},
        {"text", "not an archive at all\n", "not an archive that can be read: "},
        {"an empty file", "", "not an archive that can be read: "},
        {"a floppy with no file system behind its boot sector",
         std::string("\xEB\x3C\x90MSDOS5.0\x00\x02\x01\x01\x00\x02\xE0\x00\x40\x0B\xF0", 22) +
             std::string(490, '\0'),
         "damaged disk image: "},
    };
    for (const Case& each : cases) {
        // The file has no extension, so its kind has to be told from its contents.
        WriteBytes(scratch / "damaged", each.bytes);
        const ProcessResult run = RunProcess({CTECKA_BINARY, "--headless", (scratch / "damaged")});
        EXPECT_EQ(run.exitCode, 66) << each.label;
        EXPECT_NE(run.standardError.find("damaged: " + each.message), std::string::npos)
            << each.label << ": " << run.standardError;
        EXPECT_EQ(LeftInTmp(), 0u) << each.label;
    }
}

// Puts four bytes together, lowest first: 00 68 00 00 gives 0x6800. The step through unsigned char
// matters where char is signed, since a byte such as 0xF0 would otherwise fill the upper bits with
// ones. The caller must see that at + 3 lies inside the string.
std::uint32_t Little32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// The ISO 9660 image `iso` with the root directory of its primary tree cut after `kept`
// records, as a damaged disc has it: a record of length 0, the rest of the sector as it was.
std::string CutIsoRoot(std::string iso, int kept) {
    // The primary volume descriptor is sector 16, and the record of the root directory lies 156
    // bytes into it, at 32768 + 156 = 32924. Two bytes into that record stands the sector where
    // the directory itself begins, which the next line turns into a byte offset.
    constexpr std::size_t kRootRecord = 16 * 2048 + 156;
    std::size_t at                    = std::size_t{Little32(iso, kRootRecord + 2)} * 2048;
    // A directory record starts with its own length, so adding that byte leads to the next one.
    // The first two records are the folder itself and its parent, so keeping three leaves a single
    // real entry.
    for (int i = 0; i < kept; ++i) at += static_cast<unsigned char>(iso[at]);
    // A length of 0 says that the sector holds no more records. The entries after it are still
    // there in bytes, but a reader going by the lengths does not see them.
    iso[at] = '\0';
    return iso;
}

// Archives that libarchive reads wrongly without a word, or never to their end: each ends, in
// the reader and in the tools, with the book's screen or as a damaged archive. Every run is
// bounded in time, so that one that hangs fails.
TEST_F(SourceTest, ArchivesLibarchiveMisreadsOpenWholeOrAsDamaged) {
    const fs::path book = DemoCopy("KNIHA");
    const Run wanted    = Read(book, "1");
    ASSERT_EQ(wanted.process.exitCode, 0) << wanted.process.standardError;
    const std::vector<ArchiveEntry> top = FolderEntries(book);
    // The start page stored under three names, its data with the last of them only.
    const std::vector<std::string> names = {"MENU.BRT", "MENU.BAK", "MENU.OLD"};
    // The book already holds MENU.BRT as a plain file; the two other names are added as hard links
    // to it, which makes three names for one set of bytes.
    std::vector<ArchiveEntry> linked     = top;
    for (const std::string& name : {names[1], names[2]}) {
        linked.push_back({.name = name, .kind = Kind::HardLink, .target = "MENU.BRT"});
    }
    struct Case {
        std::string label;
        std::string bytes;
        std::string message;  // "" when the book opens
    };
    const std::vector<Case> cases = {
        {"XAR", LibarchiveArchive(top, "xar"), ""},
        {"XAR whose last file claims a byte more than it holds", XarClaimingMore(top, 1),
         "damaged archive: "},
        {"newc cpio, the start page hard linked", NewcArchive(linked), ""},
        {"ISO 9660 whose root directory stops after its third record",
         CutIsoRoot(LibarchiveArchive(top, "iso9660"), 3), "damaged archive: "},
    };
    // After 60 seconds the run is killed, so one that hangs ends without the exit code expected of
    // it.
    const std::vector<std::string> bounded = {"/usr/bin/timeout", "-s", "KILL", "60"};
    const auto check                       = [&](const fs::path& path) {
        std::vector<std::string> argv = bounded;
        argv.insert(argv.end(), {CTECKA_KIT_BINARY, "check", path.string()});
        return RunProcess(argv);
    };
    // The tools' findings on the plain folder are what an archive that opens has to match. The
    // prefix set next bounds the reader's runs from here on, while `check` brings its own.
    const ProcessResult folderCheck = check(book);
    runPrefix                       = bounded;
    for (const Case& each : cases) {
        // The same bare name in each case, so nothing but the contents tells the kinds apart, and
        // the messages can be looked for after "misread: ".
        const fs::path container = scratch / "misread";
        WriteBytes(container, each.bytes);
        const Run run             = Read(container, "1");
        const ProcessResult tools = check(container);
        if (each.message.empty()) {
            ExpectSameRun(run, wanted, each.label);
            EXPECT_EQ(tools.exitCode, folderCheck.exitCode) << each.label << tools.standardError;
            // The findings must be the same text as for the folder, so they may not mention where
            // the book was read from.
            EXPECT_EQ(tools.standardOutput, folderCheck.standardOutput) << each.label;
        }
        // check ends with 2 for a book it cannot read.
        for (const auto& [ended, code] : {std::pair{run.process, 66}, std::pair{tools, 2}}) {
            if (each.message.empty()) continue;
            EXPECT_EQ(ended.exitCode, code) << each.label;
            EXPECT_NE(ended.standardError.find("misread: " + each.message), std::string::npos)
                << each.label << ": " << ended.standardError;
        }
        EXPECT_EQ(LeftInTmp(), 0u) << each.label;
    }
    runPrefix.clear();

    // Every name of the hard-linked page holds its bytes.
    WriteBytes(scratch / "linked.cpio", NewcArchive(linked));
    const OpenedBook opened = OpenBookSource({.path = (scratch / "linked.cpio").string()});
    ASSERT_EQ(opened.error, "");
    const std::string page = ReadWholeFile((book / "MENU.BRT").string());
    ASSERT_FALSE(page.empty());
    // A reader that gave the data only to the name it was stored with would leave the other names
    // empty, which a correct start screen alone need not reveal.
    for (const std::string& name : names) {
        EXPECT_EQ(ReadWholeFile(opened.folder + "/" + name), page) << name;
    }
}

// Archives made to cost more than they hold. With the limits lowered to 1 MiB: a book beside a
// larger file opens, since only the book's folder is unpacked; bytes decoded only to get past
// an entry count as unpacked ones do; nothing runs a program to decode.
TEST_F(SourceTest, HostileArchivesCostNoMoreThanTheLimitsAllow) {
    const fs::path book = DemoCopy("KNIHA");
    const Run wanted    = Read(book, "1");
    ASSERT_EQ(wanted.process.exitCode, 0) << wanted.process.standardError;
    const std::vector<ArchiveEntry> top    = FolderEntries(book);
    const std::vector<ArchiveEntry> inside = FolderEntries(book, "KNIHA/");
    // `first` puts the extra entry in front of the book, where a reader going through the archive
    // in order meets it before the book.
    const auto with = [](std::vector<ArchiveEntry> entries, const ArchiveEntry& more,
                         bool first = false) {
        entries.insert(first ? entries.begin() : entries.end(), more);
        return entries;
    };
    // The name is one that is refused, so these 8 MiB are not written anywhere. Still they must
    // count, since the decoder has to work through them to get past the entry. Being zeros, they
    // take up little room in the archive.
    const ArchiveEntry climbingZeros{.name = "../x", .contents = std::string(8 << 20, '\0')};
    const ArchiveEntry video{.name = "VIDEO.AVI", .contents = std::string(4 << 20, 'v')};
    const fs::path marks = scratch / "bin";
    for (const char* program : {"lzop", "lrzip", "grzip"}) {
        WriteBytes(marks / program, "#!/bin/sh\n: > \"$0.ran\"\ncat\n");
        fs::permissions(marks / program, fs::perms::owner_all);
    }
    const std::string padding(64, 'x');
    struct Case {
        std::string label;
        std::function<fs::path()> make;
        std::string message;  // "" when the book opens
    };
    const auto archive = [&](const std::string& name, const std::string& bytes) {
        WriteBytes(scratch / name, bytes);
        return scratch / name;
    };
    const std::string pastLimit   = "the book unpacks to more than 1 MiB";
    const std::vector<Case> cases = {
        {"tar.bz2, 8 MiB of zeros behind ../x",
         [&] {
             return archive("a.tbz", LibarchiveArchive(with(top, climbingZeros), "pax", "bzip2"));
         },
         pastLimit},
        {"tar.bz2 inside gzip, 8 MiB of zeros behind ../x",
         [&] {
             return archive("b.tbz.gz",
                            LibarchiveArchive(with(top, climbingZeros), "pax", "bzip2,gzip"));
         },
         pastLimit},
        {"7z, 8 MiB of zeros behind ../x in the solid block before the book",
         [&] { return archive("c.7z", LibarchiveArchive(with(top, climbingZeros, true), "7zip")); },
         pastLimit},
        {"ZIP, a larger file beside the book's folder",
         [&] { return archive("d.zip", LibarchiveArchive(with(inside, video, true), "zip")); }, ""},
        {"ISO 9660, the book one folder of the disc beside a larger file",
         [&] {
             return archive("e.iso", LibarchiveArchive(
                                         with(FolderEntries(book, "CD/KNIHA/"), video), "iso9660"));
         },
         ""},
        {"FAT image, a larger file beside the book's folder",
         [&] {
             // The image gets the book's folder and the video side by side at its top. With 4 MiB
             // of video the usual 1440 KiB would not hold them, hence the larger size.
             const fs::path folder = scratch / "FAT";
             fs::create_directory(folder);
             fs::copy(book, folder / "KNIHA", fs::copy_options::recursive);
             WriteBytes(folder / video.name, video.contents);
             return Floppy(folder, "f.img", "8192");
         },
         ""},
        {"ZIP, a zip bomb inside the book is a file like any other",
         [&] {
             // The inner ZIP is measured by its own packed size, not by the 64 MiB it could unpack
             // to, so it fits under the limit of 1 MiB.
             return archive(
                 "g.zip",
                 StoredZip(with(top, {.name = "BOMB.ZIP", .contents = ZeroBombZip("Z", 64 << 20)}),
                           false));
         },
         ""},
        {"lzop", [&] { return archive("h.lzo", "\x89LZO\x00\r\n\x1a\n" + padding); },
         "compressed with lzop, which cannot be read here"},
        {"lrzip", [&] { return archive("i.lrz", "LRZI\x00\x06" + padding); },
         "compressed with lrzip, which cannot be read here"},
        {"grzip",
         [&] { return archive("j.grz", std::string("GRZipII\x00\x02\x04:)", 12) + padding); },
         "compressed with grzip, which cannot be read here"},
    };
    const std::string path = std::getenv("PATH");
    setenv("PATH", (marks.string() + ":" + path).c_str(), 1);
    const std::vector<std::string> limits = {"--unpack-limit", "1", "--unpack-file-limit", "1"};
    for (const Case& each : cases) {
        const fs::path container = each.make();
        const Run run            = Read(container, "1", limits);
        if (each.message.empty()) {
            // The yardstick was run without limits and without the larger file. As standard error
            // is compared too, the file left beside the book must not cause a message.
            ExpectSameRun(run, wanted, each.label);
        } else {
            EXPECT_EQ(run.process.exitCode, 66) << each.label;
            EXPECT_NE(
                run.process.standardError.find(container.filename().string() + ": " + each.message),
                std::string::npos)
                << each.label << ": " << run.process.standardError;
        }
        EXPECT_EQ(LeftInTmp(), 0u) << each.label;
    }
    setenv("PATH", path.c_str(), 1);
    for (const char* program : {"lzop", "lrzip", "grzip"}) {
        // PATH is already restored here; the marks lie in the scratch folder and are looked for by
        // their full path.
        EXPECT_FALSE(fs::exists(marks / (std::string(program) + ".ran"))) << program << " ran";
    }
}

TEST_F(SourceTest, UnpackingStopsAtOnceWhenInterrupted) {
    WriteBytes(scratch / "bomb.zip", ZeroBombZip("KNIHA/NULY", std::uint64_t{1} << 30));
    // The callback says yes on its 20th call and no on every other one. If the unpacking went on
    // and asked again, the count would pass 20, so the check below shows that the first yes is
    // final.
    int asked               = 0;
    const OpenedBook opened = OpenBookSource(
        {.path        = (scratch / "bomb.zip").string(),
         .limits      = {.fileBytes = std::uint64_t{4} << 30, .bookBytes = std::uint64_t{4} << 30},
         .interrupted = [&] { return ++asked == 20; }});
    EXPECT_EQ(opened.error, "the unpacking was interrupted");
    EXPECT_FALSE(opened.overLimit);
    EXPECT_EQ(asked, 20) << "went on after it was interrupted";
    EXPECT_EQ(LeftInTmp(), 0u);
}

TEST_F(SourceTest, TheBookIsTheOneFolderWithAStartPage) {
    const std::vector<ArchiveEntry> book = FolderEntries(CTECKA_DEMO_BOOK);
    // Puts the prefix in front of each name, so "CD/KNIHY/" gives "CD/KNIHY/MENU.BRT". The parents
    // CD and KNIHY get no entries of their own.
    const auto at                        = [&](const std::string& prefix) {
        std::vector<ArchiveEntry> moved = book;
        for (ArchiveEntry& entry : moved) entry.name = prefix + entry.name;
        return moved;
    };
    const auto both = [](std::vector<ArchiveEntry> a, const std::vector<ArchiveEntry>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        std::string label;
        std::vector<ArchiveEntry> entries;
        std::string inside;
        std::string folder;  // the book's folder inside, or the error
        bool fails = false;
    };
    // A start page at the top wins over one further down. Two books side by side are an error that
    // lists them in sorted order, A before B although the archive holds B first. A chosen folder
    // is found whatever its case, so "b" opens /B.
    const std::vector<Case> cases = {
        {"at the top", book, "", ""},
        {"two folders down", at("CD/KNIHY/"), "", "/CD/KNIHY"},
        {"at the top, with another inside", both(book, at("STARA/")), "", ""},
        {"two books", both(at("B/"), at("A/")), "",
         "holds several books: A B; --book PATH chooses one", true},
        {"two books, one chosen", both(at("B/"), at("A/")), "b", "/B"},
        {"a book chosen below another", both(book, at("STARA/")), "stara", "/STARA"},
        {"a folder that is not there", book, "NONE", "--book NONE: no such folder inside", true},
        {"a folder outside", book, "../x", "--book ../x leads out of the book", true},
    };
    for (const Case& each : cases) {
        WriteBytes(scratch / "books.tar", LibarchiveArchive(each.entries, "ustar"));
        const OpenedBook opened =
            OpenBookSource({.path = (scratch / "books.tar").string(), .inside = each.inside});
        if (each.fails) {
            // In the failing cases `folder` holds the whole message, which is compared in full.
            EXPECT_EQ(opened.error, each.folder) << each.label;
            continue;
        }
        ASSERT_TRUE(opened.unpacked) << each.label << ": " << opened.error;
        // An empty `folder` means that the book is the private folder itself; otherwise the path
        // must carry the spelling from the archive and not that of the request.
        EXPECT_EQ(opened.folder, opened.unpacked->Path() + each.folder) << each.label;
    }
}

TEST_F(SourceTest, TheToolsReadAnArchiveAsTheFolder) {
    const fs::path book = DemoCopy("KNIHA");
    WriteBytes(scratch / "kniha.zip", LibarchiveArchive(FolderEntries(book, "KNIHA/"), "zip"));
    const std::string zip = (scratch / "kniha.zip").string();
    struct Case {
        std::vector<std::string> folder;
        std::vector<std::string> archive;
    };
    // The archive commands spell the page in another case than the folder commands, so the lookup
    // must not depend on case in the unpacked copy either. For text, --book names the folder or
    // archive to read, and the book within it is chosen with --inside.
    const std::vector<Case> cases = {
        {{"check", book}, {"check", zip}},
        {{"text", "--book", book, "TEXTY\\OBSAH.BRT"}, {"text", "--book", zip, "texty\\obsah.brt"}},
        {{"text", "--links", "--book", book, "menu.brt"},
         {"text", "--links", "--book", zip, "--inside", "kniha", "menu.brt"}},
        {{"export", book, (scratch / "site-a").string()},
         {"export", zip, (scratch / "site-b").string()}},
    };
    for (const Case& each : cases) {
        std::vector<std::string> folderRun = {CTECKA_KIT_BINARY}, archiveRun = {CTECKA_KIT_BINARY};
        folderRun.insert(folderRun.end(), each.folder.begin(), each.folder.end());
        archiveRun.insert(archiveRun.end(), each.archive.begin(), each.archive.end());
        const ProcessResult fromFolder  = RunProcess(folderRun);
        const ProcessResult fromArchive = RunProcess(archiveRun);
        EXPECT_EQ(fromArchive.exitCode, fromFolder.exitCode) << each.archive.front();
        // Keeps two runs that printed nothing from passing as equal.
        EXPECT_FALSE(fromFolder.standardOutput.empty()) << each.archive.front();
        // The two exports write to site-a and site-b and print those names, so their outputs
        // differ; their index pages are compared at the end instead.
        if (each.folder.front() == "export") continue;  // it names OUT
        EXPECT_EQ(fromArchive.standardOutput, fromFolder.standardOutput) << each.archive.front();
    }
    // Several books: a book that cannot be read until --book chooses one.
    const std::vector<ArchiveEntry> twoBooks = [&] {
        // B is put in front of A, while the message below must list them as A B.
        std::vector<ArchiveEntry> both        = FolderEntries(book, "B/");
        const std::vector<ArchiveEntry> other = FolderEntries(book, "A/");
        both.insert(both.end(), other.begin(), other.end());
        return both;
    }();
    WriteBytes(scratch / "two.tar", LibarchiveArchive(twoBooks, "ustar"));
    const std::string two     = (scratch / "two.tar").string();
    const ProcessResult mixed = RunProcess({CTECKA_KIT_BINARY, "check", two});
    EXPECT_EQ(mixed.exitCode, 2);
    EXPECT_NE(mixed.standardError.find("two.tar: holds several books: A B; --book PATH"),
              std::string::npos)
        << mixed.standardError;
    // For check, --book chooses the folder inside the archive, here "a" for A. Its findings must
    // then be those for the plain folder.
    EXPECT_EQ(RunProcess({CTECKA_KIT_BINARY, "check", "--book", "a", two}).standardOutput,
              RunProcess({CTECKA_KIT_BINARY, "check", book}).standardOutput);
    EXPECT_EQ(ReadWholeFile((scratch / "site-b" / "index.html").string()),
              ReadWholeFile((scratch / "site-a" / "index.html").string()));
    // The tools must clear away their private folders as well, also after the run that stopped
    // because it found two books.
    EXPECT_EQ(LeftInTmp(), 0u);
}

}  // namespace
}  // namespace ctecka::testing
