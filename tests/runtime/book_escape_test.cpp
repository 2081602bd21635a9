// Names that try to leave the book: every one fails like a missing file, on kernels with
// openat2 and through the fallback without it, and nothing but a regular file of the book is
// ever opened.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "reader/reader.h"
#include "runtime/book_files.h"
#include "runtime/cp852.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

// A book with links, a FIFO and a device in it, next to a folder that no name may reach.
class BookEscapeTest : public BookTest, public ::testing::WithParamInterface<bool> {
  protected:
    BookEscapeTest() : outside(root.string() + "-outside") {
        wiring.book.openat2Enabled = GetParam();
        fs::create_directories(outside / "dir");
        std::ofstream(outside / "secret") << "secret";
        std::ofstream(outside / "dir" / "x") << "secret";
        WriteFile("MENU.BRT", "menu");
        WriteFile("x", "x");
        WriteFile("TEXTY/P1", "p1");
        fs::create_directories(root / "Folder");
        const std::string outsideName = outside.filename().string();
        fs::create_symlink("../" + outsideName + "/secret", root / "LinkOut");
        fs::create_symlink(outside / "secret", root / "AbsLink");
        fs::create_directory_symlink("../" + outsideName + "/dir", root / "DirLink");
        fs::create_symlink("TEXTY/P1", root / "InLink");
        fs::create_symlink("/dev/null", root / "DevLink");
        EXPECT_EQ(mkfifo((root / "Fifo").c_str(), 0600), 0);
        EXPECT_EQ(mkfifo((outside / "fifo").c_str(), 0600), 0);
        fs::create_symlink("../" + outsideName + "/fifo", root / "FifoOut");
        // A device node can only be made as root; the name then fails like any other.
        mknod((root / "Null").c_str(), S_IFCHR | 0600, makedev(1, 3));
    }
    ~BookEscapeTest() override {
        wiring.book.openat2Enabled = true;
        std::error_code ignored;
        fs::remove_all(outside, ignored);
    }

    // What OpenBookFile gives for `name`: the file's text, or "errno N" when it fails.
    static std::string OpenResult(std::string_view name) {
        errno        = 0;
        const int fd = OpenBookFile(name);
        if (fd < 0) return "errno " + std::to_string(errno);
        char text[64];
        const ssize_t got = read(fd, text, sizeof text);
        close(fd);
        return std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    }

    fs::path outside;
};

const std::string kMissing = "errno " + std::to_string(ENOENT);

TEST_P(BookEscapeTest, EveryWayOutFailsLikeAMissingFile) {
    const std::string outsideName = outside.filename().string();
    const std::string names[]     = {
            "..\\..\\etc\\passwd",
            "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd",
            "/etc/passwd",
            "\\x",
            "/x",
            "C:\\x",
            "c:x",
            "..\\" + outsideName + "\\secret",
            "TEXTY\\..\\..\\" + outsideName + "\\secret",
            "LinkOut",
            "AbsLink",
            "DirLink\\x",
            "DevLink",
            "Fifo",
            "Null",
            "Folder",
            "TEXTY",
            "TEXTY\\",
            "",
            std::string("\0MENU.BRT", 9),
            "MENU.BRT\xff",
            "MENU\x01.BRT",
            "\x1b[2J",
            "TEXTY\\P1\x7f",
    };
    for (const std::string& name : names) {
        EXPECT_EQ(OpenResult(name), kMissing) << "name \"" << name << "\"";
        EXPECT_FALSE(TextStream().Open(std::string_view(name))) << "name \"" << name << "\"";
    }
}

TEST_P(BookEscapeTest, NamesThatStayInsideStillOpen) {
    EXPECT_EQ(OpenResult("menu.brt"), "menu");
    EXPECT_EQ(OpenResult("texty\\p1"), "p1");
    EXPECT_EQ(OpenResult("TEXTY\\..\\MENU.BRT"), "menu");
    EXPECT_EQ(OpenResult(".\\TEXTY\\.\\P1"), "p1");
    EXPECT_EQ(OpenResult("InLink"), "p1");  // a link that stays in the book is followed
    // A byte 0 ends the name: what follows it is never looked at.
    EXPECT_EQ(OpenResult(std::string("MENU.BRT\0..\\..\\etc\\passwd", 26)), "menu");
}

// A name matched through a copy's renaming is resolved beneath the book as any other: a link
// named in UTF-8 or in code page 437's UTF-8 is followed only while it stays inside.
TEST_P(BookEscapeTest, RenamedCzechNamesStayInsideTheBook) {
    const std::string outsideName = outside.filename().string();
    fs::create_symlink("../" + outsideName + "/secret", root / "ŘEKA.BRT");
    fs::create_symlink(outside / "secret", root / "ⁿEKA2.BRT");
    fs::create_directory_symlink("../" + outsideName + "/dir", root / "ŠÍPY");
    fs::create_symlink("TEXTY/P1", root / "čáp");
    fs::create_directory_symlink("TEXTY", root / "ŽÁBY");
    for (const std::string& name : {Cp852("řeka.brt"), Cp852("ŘEKA2.BRT"), Cp852("šípy\\x"),
                                    Cp852("ŠÍPY\\..\\..\\") + outsideName + "\\secret"}) {
        EXPECT_EQ(OpenResult(name), kMissing) << Cp852ToUtf8(name);
    }
    EXPECT_EQ(OpenResult(Cp852("ČÁP")), "p1");
    EXPECT_EQ(OpenResult(Cp852("žáby\\p1")), "p1");
    EXPECT_EQ(OpenResult(Cp852("žáby\\..\\menu.brt")), "menu");
}

TEST_P(BookEscapeTest, FailedOpensLeaveNoDescriptorBehind) {
    const auto descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = descriptors();
    for (int i = 0; i < 200; ++i) {
        for (const char* name :
             {"LinkOut", "DirLink\\x", "Fifo", "DevLink", "Folder", "menu.brt"}) {
            OpenResult(name);
        }
    }
    EXPECT_EQ(descriptors(), before);
    EXPECT_EQ(OpenStreamCount(), 0);
}

// Whether opening `path` with O_PATH alone is reported as an open by inotify, as on kernels
// older than this check needs.
bool PathOpensAreReported(const fs::path& path) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, path.c_str(), IN_OPEN);
    close(open(path.c_str(), O_PATH | O_CLOEXEC));
    char events[4096];
    const bool reported = read(watch, events, sizeof events) > 0;
    close(watch);
    return reported;
}

TEST_P(BookEscapeTest, FifosDevicesAndFoldersAreNeverOpened) {
    if (PathOpensAreReported(root / "MENU.BRT")) GTEST_SKIP() << "inotify reports O_PATH opens";
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const fs::path& path : {root / "Fifo", root / "Null", root / "Folder", outside / "fifo"}) {
        if (fs::exists(fs::symlink_status(path))) inotify_add_watch(watch, path.c_str(), IN_OPEN);
    }
    for (const char* name : {"Fifo", "FIFO", "Null", "Folder", "folder", "FifoOut"}) {
        EXPECT_EQ(OpenResult(name), kMissing) << name;
    }
    char events[4096];
    EXPECT_LE(read(watch, events, sizeof events), 0) << "something was opened";
    close(watch);
}

// One table of links, and what opening a name through each gives: with openat2 the kernel
// decides (RESOLVE_BENEATH), and the fallback must decide every row the same. Links are
// followed where they stay beneath the book's root all the way: an absolute link fails even
// when it points into the book, and so does a ".." above the root, even when the path comes
// back into the book after it. A ".." after a link to a folder leads to that folder's parent.
TEST_P(BookEscapeTest, LinksAreFollowedAsTheKernelFollowsThemBeneathTheBook) {
    const std::string book        = root.filename().string();
    const std::string outsideName = outside.filename().string();
    WriteFile("TEXTY/Sub/Deep", "deep");
    struct Link {
        const char* path;  // of the link, inside the book
        std::string target;
    };
    const Link links[] = {
        {"RelInside", "TEXTY/P1"},
        {"TEXTY/UpInside", "../MENU.BRT"},
        {"RelOut", "../" + outsideName + "/secret"},
        {"OutAndBack", "../" + book + "/TEXTY/P1"},
        {"TEXTY/OutAndBack", "../../" + book + "/MENU.BRT"},
        {"AbsInside", (root / "TEXTY" / "P1").string()},
        {"AbsOutside", (outside / "secret").string()},
        {"FolderIn", "TEXTY"},
        {"FolderInAbs", (root / "TEXTY").string()},
        {"FolderOut", "../" + outsideName + "/dir"},
        {"FolderDeep", "TEXTY/Sub"},
        {"FolderSlash", "TEXTY/"},
        {"FileSlash", "MENU.BRT/"},
        {"Dotted", "./TEXTY/./P1"},
        {"Slashes", "TEXTY//P1"},
        {"Chain", "ChainNext"},
        {"ChainNext", "RelInside"},
        {"ChainOut", "RelOut"},
        {"ChainAbs", "AbsInside"},
        {"Dangling", "Nowhere"},
        {"Loop", "Loop"},
        {"Device", "/dev/null"},
    };
    for (const Link& link : links) fs::create_symlink(link.target, root / link.path);
    // Forty links are the most one lookup follows.
    fs::create_symlink("MENU.BRT", root / "Hop1");
    for (int hop = 2; hop <= 41; ++hop) {
        fs::create_symlink("Hop" + std::to_string(hop - 1), root / ("Hop" + std::to_string(hop)));
    }
    struct Case {
        const char* name;
        const std::string& expected;
    };
    const std::string p1 = "p1", menu = "menu", deep = "deep";
    const Case cases[] = {
        {"RelInside", p1},
        {"TEXTY\\UpInside", menu},
        {"RelOut", kMissing},
        {"OutAndBack", kMissing},
        {"TEXTY\\OutAndBack", kMissing},
        {"AbsInside", kMissing},
        {"AbsOutside", kMissing},
        {"FolderIn", kMissing},
        {"FolderIn\\P1", p1},
        {"folderin\\p1", p1},
        {"FolderIn\\UpInside", menu},
        {"FolderIn\\..\\MENU.BRT", menu},
        {"FolderInAbs\\P1", kMissing},
        {"FolderOut\\x", kMissing},
        {"FolderDeep\\Deep", deep},
        {"FolderDeep\\..\\P1", p1},
        {"FolderDeep\\..\\..\\MENU.BRT", menu},
        {"FolderSlash\\P1", p1},
        {"FileSlash", kMissing},
        {"Dotted", p1},
        {"Slashes", p1},
        {"Chain", p1},
        {"ChainOut", kMissing},
        {"ChainAbs", kMissing},
        {"Dangling", kMissing},
        {"Loop", kMissing},
        {"Device", kMissing},
        {"Hop40", menu},
        {"Hop41", kMissing},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenResult(c.name), c.expected) << c.name;
}

// While one thread swaps a name of the book back and forth between a regular file and a FIFO,
// the reader opens that name over and over, spelt exactly, spelt otherwise (found by the
// search) and through a link. The FIFO must never be opened: inotify reports IN_OPEN for every
// open of the FIFO's inode, wherever its name is at that moment, whoever opens it and however
// briefly. It merges an event into the one before while that is unread, so the events are read
// after every round of opens; their count is then the number of rounds that opened the FIFO.
// Every open that succeeds must read the regular file.
TEST_P(BookEscapeTest, ANameSwappedWithAFifoNeverOpensTheFifo) {
    if (PathOpensAreReported(root / "MENU.BRT")) GTEST_SKIP() << "inotify reports O_PATH opens";
    WriteFile("TEXTY/P2", "p2");
    ASSERT_EQ(mkfifo((root / "TEXTY" / "Swap").c_str(), 0600), 0);
    fs::create_symlink("TEXTY/P2", root / "P2Link");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (root / "TEXTY" / "Swap").c_str(), IN_OPEN), 0);

    constexpr int kSwaps = 20000;
    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        const std::string file = (root / "TEXTY" / "P2").string();
        const std::string fifo = (root / "TEXTY" / "Swap").string();
        for (int i = 0; i < kSwaps; ++i) {
            renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
        }
        swapping.store(false);
    });
    int fifoOpens      = 0;
    const auto collect = [&] {
        alignas(inotify_event) char events[4096];
        for (ssize_t got = 0; (got = read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if ((event->mask & IN_OPEN) != 0) ++fifoOpens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    };
    int opens     = 0;
    int wrongText = 0;
    while (swapping.load()) {
        for (const char* name : {"TEXTY\\P2", "texty\\p2", "P2Link"}) {
            const std::string result = OpenResult(name);
            if (result != kMissing) {
                ++opens;
                if (result != "p2") ++wrongText;
            }
        }
        collect();
    }
    swapper.join();
    collect();
    close(watch);
    EXPECT_EQ(fifoOpens, 0) << "the FIFO was opened, over " << opens << " successful opens";
    EXPECT_EQ(wrongText, 0);
}

// The kernel gives up on a ".." with EAGAIN when anything on the system is renamed during the
// lookup, even far from the book; the name must open all the same.
TEST_P(BookEscapeTest, NamesWithDotDotOpenWhileFilesElsewhereAreRenamed) {
    fs::create_symlink("../MENU.BRT", root / "TEXTY" / "Up");
    std::ofstream(outside / "a") << "a";
    constexpr int kOpens = 20000;
    std::atomic<bool> renaming{true};
    std::thread renamer([&] {
        const std::string a = (outside / "a").string();
        const std::string b = (outside / "b").string();
        while (renaming.load()) {
            std::rename(a.c_str(), b.c_str());
            std::rename(b.c_str(), a.c_str());
        }
    });
    int failed = 0;
    for (int i = 0; i < kOpens; ++i) {
        if (OpenResult(i % 2 == 0 ? "TEXTY\\..\\MENU.BRT" : "TEXTY\\Up") != "menu") ++failed;
    }
    renaming.store(false);
    renamer.join();
    EXPECT_EQ(failed, 0) << "of " << kOpens;
}

// Tools list the book's folders by paths as the folders spell them: each is opened, or looked
// at, beneath the book root just as names are, and nothing outside the book is reached.
TEST_P(BookEscapeTest, FoldersAreListedOnlyInsideTheBook) {
    WriteFile("X/SUB/K", "k");
    fs::create_directory_symlink("../X/SUB", root / "TEXTY" / "D");
    const auto kind = [](int fd) -> std::string {
        if (fd < 0) return "none";
        struct stat info {};
        fstat(fd, &info);
        close(fd);
        return S_ISDIR(info.st_mode) ? "folder" : S_ISREG(info.st_mode) ? "file" : "other";
    };
    struct Case {
        std::string path;
        const char* folder;  // what OpenBookFolder opens
        const char* entry;   // what LocateBookEntry finds
    };
    const Case cases[] = {
        {"", "folder", "folder"},
        {"Folder", "folder", "folder"},
        {"TEXTY/P1", "none", "file"},
        {"InLink", "none", "file"},
        {"TEXTY/D", "folder", "folder"},       // a link inside the book is followed, and ".."
        {"TEXTY/D/../SUB/K", "none", "file"},  // after it is taken where it leads
        {"Fifo", "none", "other"},
        {"DirLink", "none", "none"},
        {"DirLink/x", "none", "none"},
        {"LinkOut", "none", "none"},
        {"AbsLink", "none", "none"},
        {"DevLink", "none", "none"},
        {"FifoOut", "none", "none"},
        {"..", "none", "none"},
        {"TEXTY/../..", "none", "none"},
        {"../" + outside.filename().string(), "none", "none"},
        {outside.string(), "none", "none"},
        {"/", "none", "none"},
    };
    // Nothing outside is opened on the way, not even to be refused.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const fs::path& path : {outside / "dir", outside / "fifo", outside / "secret"}) {
        inotify_add_watch(watch, path.c_str(), IN_OPEN);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(kind(OpenBookFolder(c.path)), c.folder) << '"' << c.path << '"';
        EXPECT_EQ(kind(LocateBookEntry(c.path)), c.entry) << '"' << c.path << '"';
    }
    char events[4096];
    if (!PathOpensAreReported(root / "MENU.BRT")) {
        EXPECT_LE(read(watch, events, sizeof events), 0) << "something outside was opened";
    }
    close(watch);
}

INSTANTIATE_TEST_SUITE_P(Kernel, BookEscapeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& kernel) {
                             return kernel.param ? "WithOpenat2" : "Fallback";
                         });

// Through the reader: a link or a picture naming a way out ends the run with the normal
// message, the name shown as given, control bytes in caret notation.
class EscapeMessageTest : public BookTest {
  protected:
    // Runs the reader on the start page `page`, pressing 1; returns the exit code.
    int RunWithStartPage(const std::string& page) {
        ResetMachine();
        host.events.clear();
        WriteStartUpFiles();
        WriteFile("MENU.BRT", page);
        host.SetKeys("1");
        return RunReaderToExitCode();
    }
    [[nodiscard]] bool ConsoleEndsWith(const std::string& text) const {
        return host.ConsoleOutput().ends_with(text);
    }
};

TEST_F(EscapeMessageTest, LinksOutOfTheBookGiveTheMissingPageMessage) {
    struct Case {
        std::string target;
        std::string shownName;
    };
    const Case cases[] = {
        {"..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd",
         "TEXTY\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd"},
        {"/etc/passwd", "TEXTY\\/etc/passwd"},
        {"\\MENU.BRT", "TEXTY\\\\MENU.BRT"},
        {"C:\\x", "TEXTY\\C:\\x"},
        // A byte 0 ends the name opened ("TEXTY\NOPE"); the message shows all of it.
        {std::string("NOPE\0x", 6), "TEXTY\\NOPE^@x"},
        {"\x01\x1b[2J\x7f", "TEXTY\\^A^[[2J^?"},
        {"\xff", "TEXTY\\\xc2\xa0"},  // byte 255 is a no-break space in code page 852
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunWithStartPage("#t1" + c.target + "#"), 1) << c.shownName;
        EXPECT_TRUE(
            ConsoleEndsWith("\n\nCHYBA! Textovy soubor " + c.shownName + " nelze otevrit!\n"))
            << c.shownName << " gave:\n"
            << host.ConsoleOutput();
        EXPECT_EQ(OpenStreamCount(), 0);
    }
}

TEST_F(EscapeMessageTest, PicturesOutOfTheBookGiveTheMissingPictureMessage) {
    EXPECT_EQ(RunWithStartPage("#o..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd\x01#0#0#"), 1);
    EXPECT_TRUE(
        ConsoleEndsWith("\n\nCHYBA! Soubor OBRAZKY\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd^A "
                        "nelze otevrit!\n"))
        << host.ConsoleOutput();
    EXPECT_EQ(OpenStreamCount(), 0);
}

}  // namespace
}  // namespace ctecka::testing
