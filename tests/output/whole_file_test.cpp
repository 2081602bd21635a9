/*
 * Writes files into a temporary folder and checks that a file is replaced whole or left as it was.
 * Each test starts from a fresh folder with an old file in it and a second file outside, which
 * shows whether a write went through a link. The failing and interrupted writes run in a forked
 * child, which sends its error text back through a pipe; the parent reads it to the end, collects
 * the exit status, and then compares contents and names with those taken before the fork. The last
 * test covers names that are links or devices, where the link is followed and the device kept.
 */
#include "output/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace ctecka::output {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A folder `book` to write into, holding the file from before, and a file `outside` it.
class WholeFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the name it made over the X's, so the pattern must be a string of our own
        // that can be changed.
        std::string pattern = (fs::temp_directory_path() / "ctecka-output-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root     = pattern;
        book     = root / "book";
        precious = root / "outside" / "precious";
        fs::create_directories(book);
        fs::create_directories(root / "outside");
        // The unnamed stream closes at the end of the statement, so the bytes are in the file
        // before the test goes on.
        std::ofstream(book / "file", std::ios::binary) << "the file from before";
        std::ofstream(precious, std::ios::binary) << "precious";
    }
    void TearDown() override { fs::remove_all(root); }

    // Sorted, because a directory is listed in no fixed order. Hidden names are listed too, so a
    // temporary file left behind shows whatever it is called.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(book)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    fs::path book;
    fs::path precious;
};

TEST_F(WholeFileTest, ReplacesTheOldFileWithTheNewOneInTheModeGiven) {
    // A second name of the old file keeps it: the new file takes the name, the old one is not
    // written over.
    fs::create_hard_link(book / "file", book / "kept");
    // The mask takes bits from the mode asked for: 0666 without 027 is 0640, while 0600 loses
    // nothing. It belongs to the whole process, so it is put back before the ASSERTs, which could
    // leave the test early.
    const mode_t mask           = umask(027);
    const std::string streamed  = WriteWholeFile((book / "file").string(), 0666, [](std::FILE* f) {
        return std::fputs("the new file", f) >= 0 ? std::string() : std::strerror(errno);
    });
    // This form takes an open folder and a name inside it instead of a path.
    const int folder            = open(book.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string fromBytes = WriteWholeFile(folder, "settings", 0600, "size 1 2\n");
    close(folder);
    umask(mask);
    ASSERT_EQ(streamed, "");
    ASSERT_EQ(fromBytes, "");
    EXPECT_EQ(Read(book / "file"), "the new file");
    EXPECT_EQ(Read(book / "kept"), "the file from before");
    EXPECT_EQ(Read(book / "settings"), "size 1 2\n");
    EXPECT_EQ(fs::status(book / "file").permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(fs::status(book / "settings").permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(Names(), (std::vector<std::string>{"file", "kept", "settings"}));
}

// What stops the new file halfway through its bytes.
enum class Halfway { Nothing, FullDisk, WriterFails, Terminated };

// Whatever happens on the way, the file is the old one or the whole new one, nothing is written
// through a link, and nothing else is left in the folder. Each write runs in a child process,
// which a full disk limits and a signal may end.
TEST_F(WholeFileTest, IsTheOldFileOrTheWholeNewOneWhateverHappens) {
    struct Case {
        const char* name;
        void (*scene)(const fs::path& folder, const fs::path& elsewhere);
        const char* path;  // in `book`
        bool bytes;        // written from bytes through the folder, else streamed to the path
        Halfway halfway;
        // For the killed case this is not compared, as the child dies before it can report.
        const char* error;  // "" when the file is written
    };
    const auto none    = [](const fs::path&, const fs::path&) {};
    const Case cases[] = {
        {"a full disk, bytes", none, "file", true, Halfway::FullDisk, "File too large"},
        {"a full disk, streamed", none, "file", false, Halfway::FullDisk, "File too large"},
        {"the writer fails", none, "file", false, Halfway::WriterFails, "the writer gave up"},
        {"killed halfway", none, "file", false, Halfway::Terminated, ""},
        {"a link in the file's place",
         [](const fs::path& folder, const fs::path& elsewhere) {
             fs::remove(folder / "file");
             fs::create_symlink(elsewhere, folder / "file");
         },
         "file", false, Halfway::Nothing, ""},
        {"a folder in the file's place",
         [](const fs::path& folder, const fs::path&) {
             fs::remove(folder / "file");
             fs::create_directory(folder / "file");
         },
         "file", false, Halfway::Nothing, "Is a directory"},
        {"no such folder", none, "missing/file", false, Halfway::Nothing,
         "No such file or directory"},
        {"a file in the folder's place",
         [](const fs::path& folder, const fs::path&) { std::ofstream(folder / "plain") << "x"; },
         "plain/file", false, Halfway::Nothing, "Not a directory"},
    };
    // Longer than the 1000 bytes the full disk allows, and even in length with all letters the
    // same, so writing the first half twice gives the whole.
    const std::string whole(4000, 'n');
    for (const Case& c : cases) {
        c.scene(book, precious);
        const fs::path path         = book / c.path;
        // symlink_status looks at the link itself, so a link in the file's place does not count as
        // a file, even when it leads to one.
        const bool wasFile          = fs::is_regular_file(fs::symlink_status(path));
        const std::string before    = wasFile ? Read(path) : std::string();
        // Taken after the scene is set, so what the scene made is expected to stay.
        const auto namesBefore      = Names();
        const StreamWriter inHalves = [&](std::FILE* file) -> std::string {
            const std::string_view half = std::string_view(whole).substr(0, whole.size() / 2);
            // Without the flush the first half could still be in the stream's buffer when the
            // writer stops, and no half-written file would be tested.
            if (std::fwrite(half.data(), 1, half.size(), file) != half.size() ||
                std::fflush(file) != 0) {
                return std::strerror(errno);
            }
            // The default action ends the child on the spot, so no destructor or other cleanup
            // runs.
            if (c.halfway == Halfway::Terminated) std::raise(SIGTERM);
            if (c.halfway == Halfway::WriterFails) return "the writer gave up";
            return std::fwrite(half.data(), 1, half.size(), file) == half.size()
                       ? std::string()
                       : std::strerror(errno);
        };
        int result[2];
        ASSERT_EQ(pipe(result), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(result[0]);
            if (c.halfway == Halfway::FullDisk) {
                // Going over the limit raises SIGXFSZ, which would kill the child. Ignored, it
                // lets the write fail with EFBIG instead, whose text is "File too large".
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{1000, 1000};
                // Set in the child alone, so the parent can still write its files for the next
                // cases. The limit does not apply to the pipe.
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::string error;
            if (c.bytes) {
                const int folder = open(book.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                error            = WriteWholeFile(folder, c.path, 0666, whole);
            } else {
                error = WriteWholeFile(path.string(), 0666, inHalves);
            }
            const bool told =
                write(result[1], error.data(), error.size()) == static_cast<ssize_t>(error.size());
            // _exit leaves without running exit handlers or flushing stdio buffers copied from the
            // parent, which would otherwise be printed twice. The status says whether the error
            // text was sent in full; an empty one counts as sent.
            _exit(told ? 0 : 1);
        }
        // The parent's copy must be closed, or the read below would never meet the end of the pipe
        // and would wait for ever.
        close(result[1]);
        std::string error;
        char chunk[256];
        for (ssize_t got; (got = read(result[0], chunk, sizeof chunk)) > 0;) {
            error.append(chunk, static_cast<std::size_t>(got));
        }
        close(result[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        if (c.halfway == Halfway::Terminated) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.name;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
        // The killed case has an empty error as well, so the error alone does not tell that the
        // file was written.
        const bool written = c.halfway != Halfway::Terminated && std::string(c.error).empty();
        if (written) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.name;
            EXPECT_EQ(Read(path), whole) << c.name;
        } else if (wasFile) {
            EXPECT_EQ(Read(path), before) << c.name << ": the old file was changed";
        }
        EXPECT_EQ(Read(precious), "precious") << c.name << ": written through a link";
        // A program killed on the way leaves no file behind where the new file has no name
        // until it is whole.
        const int unnamed = open(book.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (unnamed >= 0) close(unnamed);
        if (c.halfway != Halfway::Terminated || unnamed >= 0) {
            EXPECT_EQ(Names(), namesBefore) << c.name;
        }
        // Each case changes the folder in its own way, so the next one starts from a new one.
        fs::remove_all(book);
        fs::create_directories(book);
        std::ofstream(book / "file", std::ios::binary) << "the file from before";
    }
}

// A file the user names is written through a link to the file it leads to, which is replaced,
// and a device is written to as it is.
TEST_F(WholeFileTest, ANamedFileIsReplacedThroughItsLinkAndADeviceWrittenAsItIs) {
    fs::create_symlink(precious, book / "link");
    // A second name for the old contents: had the file been written over in place, this one would
    // read "new" too.
    fs::create_hard_link(precious, root / "outside" / "kept");
    ASSERT_EQ(WriteNamedFile((book / "link").string(), 0666, "new"), "");
    EXPECT_TRUE(fs::is_symlink(book / "link"));
    EXPECT_EQ(Read(precious), "new");
    EXPECT_EQ(Read(root / "outside" / "kept"), "precious");
    // Just the file and its second name: nothing temporary is left in the folder the link leads
    // to.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "outside"), fs::directory_iterator()), 2);
    // Each write to /dev/full fails with ENOSPC, so this error shows that the bytes went to the
    // device itself.
    EXPECT_EQ(WriteNamedFile("/dev/full", 0666, "new"), "No space left on device");
    EXPECT_EQ(WriteNamedFile("/dev/null", 0666, "new"), "");
}

}  // namespace
}  // namespace ctecka::output
