// Names that try to leave the book: every one fails like a missing file, on kernels with
// openat2 and through the fallback without it, and nothing but a regular file of the book is
// ever opened.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "app/reader.h"
#include "runtime/book_files.h"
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
        machine.Book.openat2Enabled = GetParam();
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
        machine.Book.openat2Enabled = true;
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
