// The name resolver over names that are the fuzz input, in a book that holds links leading
// out of it (some under Czech names as copies leave them), a FIFO and a device, next to files
// that no name may reach. Every name is tried
// with openat2 and with the fallback for kernels without it.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <utility>

#include "runtime/book_files.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support.h"

using namespace ctecka;
using namespace ctecka::fuzzing;

namespace fs = std::filesystem;

namespace {

using Identity = std::pair<dev_t, ino_t>;

void MakeBook(const FuzzFolder& folder) {
    folder.Write("MENU.BRT", "menu");
    folder.Write("TEXTY/P1", "p1");
    folder.Write("TEXTY/Sub/Deep", "deep");
    folder.Write("OBRAZKY/pic", "pic");
    folder.Write("\xff\x01name", "odd");
    // Czech names as copies off DOS leave them: UTF-8, and UTF-8 of code page 437.
    folder.Write("TEXTY/ŘEKA.BRT", "reka");
    folder.Write("TEXTY/ⁿEKA2.BRT", "reka2");
    std::ofstream(folder.Outside() / "secret") << "secret";
    fs::create_directories(folder.Outside() / "dir");
    std::ofstream(folder.Outside() / "dir" / "x") << "x";
    const fs::path book = folder.Book();
    std::error_code ignored;
    fs::create_symlink("../outside/secret", book / "LinkOut", ignored);
    fs::create_symlink(folder.Outside() / "secret", book / "AbsLink", ignored);
    fs::create_directory_symlink("../outside/dir", book / "DirLink", ignored);
    fs::create_symlink("TEXTY/P1", book / "InLink", ignored);
    fs::create_symlink("/dev/null", book / "DevLink", ignored);
    fs::create_directory_symlink("../outside/dir", book / "ŠÍPY", ignored);
    fs::create_symlink("../outside/secret", book / "¼╡P", ignored);
    fs::create_symlink("../../../../../../../../etc/passwd", book / "Passwd", ignored);
    mkfifo((book / "Fifo").c_str(), 0600);
    mknod((book / "Null").c_str(), S_IFCHR | 0600, makedev(1, 3));  // only as root
}

// The regular files of the book itself, links not followed.
std::set<Identity> FilesInsideBook(const fs::path& book) {
    std::set<Identity> files;
    for (const auto& entry : fs::recursive_directory_iterator(book)) {
        struct stat info {};
        if (lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            files.emplace(info.st_dev, info.st_ino);
        }
    }
    return files;
}

void CheckName(std::string_view name, const std::set<Identity>& allowed) {
    const int fd = OpenBookFile(name);
    if (fd < 0) return;
    struct stat info {};
    AbortUnless(fstat(fd, &info) == 0, "fstat failed");
    AbortUnless(allowed.count({info.st_dev, info.st_ino}) == 1,
                "a name opened something that is no file of the book");
    AbortUnless(!ResolveBookName(name).empty(), "opened a name that resolves to nothing");
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFolder folder;
    static const std::set<Identity> allowed = (MakeBook(folder), FilesInsideBook(folder.Book()));
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    for (const bool openat2 : {true, false}) {
        wiring.book.openat2Enabled = openat2;
        CheckName(name, allowed);
        TextStream stream;
        if (stream.Open(name)) stream.Close();
        AbortUnless(OpenStreamCount() == 0, "a stream was left open");
    }
    wiring.book.openat2Enabled = true;
    return 0;
}
