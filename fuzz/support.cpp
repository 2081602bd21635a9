/*
 * Gives the fuzz targets a throwaway book on disk and a core they can put back to a known state.
 * The FuzzFolder constructor makes the folder tree and installs its book folder as the book root;
 * the destructor withdraws that root and deletes the tree. ResetCore restores the machine but
 * leaves the root alone, so one folder can serve many resets. A check that fails goes through
 * AbortUnless, which ends the process.
 */
#include "support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "resources/picture.h"
#include "runtime/ascii.h"
#include "runtime/book_files.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"

namespace ctecka::fuzzing {

namespace fs = std::filesystem;

FuzzFolder::FuzzFolder() {
    // mkdtemp writes the chosen name over the X characters in place, so the pattern must be a
    // writable string, and `top` can only be taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "ctecka-fuzz-XXXXXX").string();
    AbortUnless(mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
    top = pattern;
    fs::create_directories(Book());
    fs::create_directories(Outside());
    const int fd = open(Book().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    AbortUnless(fd >= 0, "cannot open the book folder");
    SetBookRoot(fd);
}

FuzzFolder::~FuzzFolder() {
    // The root is withdrawn before the tree under it goes. The error_code form of remove_all
    // reports a failure without throwing, which a destructor must not do.
    SetBookRoot(-1);
    std::error_code ignored;
    fs::remove_all(top, ignored);
}

void FuzzFolder::Write(const std::string& path, std::string_view contents) const {
    const fs::path full = Book() / path;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    AbortUnless(out.good(), "cannot write a book file");
}

void ResetCore() {
    // Shows nothing, waits for nothing and offers no keys: the fuzz targets drive the core.
    static SilentHost host;
    // The book folder stays open, as a disk stays in its drive when the machine is reset.
    ResetMachine();
    // The host is static, so this pointer stays valid after the function returns.
    wiring.host = &host;
}

void AbortUnless(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void AbandonSharedStreamAndCheck() {
    // A run can end halfway through a file, so the shared stream has to be closed before the count
    // can be expected to be zero.
    machine.SharedStream.Abandon();
    AbortUnless(OpenStreamCount() == 0, "a stream was left open");
}

namespace {

bool IsPictureFolder(const fs::path& folder) {
    return SameIgnoringAsciiCase(folder.filename().string(), "OBRAZKY");
}

// Four bytes, high byte first: a width of 319 gives 0x01 0x3F. The braces build the string from a
// list of characters, so zero bytes are kept and the length is always 4.
std::string Header(int width, int height) {
    return {static_cast<char>(width >> 8), static_cast<char>(width & 0xFF),
            static_cast<char>(height >> 8), static_cast<char>(height & 0xFF)};
}

}  // namespace

void WriteFixturePictures(const FuzzFolder& folder) {
    std::error_code error;
    fs::create_directories(folder.Book() / "OBRAZKY", error);
    // With an error_code, a folder that cannot be opened gives an end iterator: the loop then runs
    // zero times and the handmade pictures below are still written.
    for (const auto& sample : fs::directory_iterator(CTECKA_SAMPLES, error)) {
        for (const auto& entry : fs::directory_iterator(sample.path() / "book", error)) {
            if (!entry.is_directory() || !IsPictureFolder(entry.path())) continue;
            for (const auto& picture : fs::directory_iterator(entry.path(), error)) {
                fs::copy_file(picture.path(), folder.Book() / "OBRAZKY" / picture.path().filename(),
                              fs::copy_options::overwrite_existing, error);
            }
        }
    }
    folder.Write("OBRAZKY/P", Header(2, 2) + "\x05\x00\x07\x08");
    folder.Write("OBRAZKY/HUGE", Header(65535, 65535));
    folder.Write("OBRAZKY/TALL", Header(319, 65535) + "\x01\x02\x03");
    // The header claims 65535 x 3 = 196605 pixels, while only 1000 bytes follow it.
    folder.Write("OBRAZKY/WIDE", Header(65535, 3) + std::string(1000, '\x09'));
    folder.Write("OBRAZKY/EMPTY", "");
    // A folder where a picture file is expected.
    fs::create_directories(folder.Book() / "OBRAZKY" / "DIR", error);
}

}  // namespace ctecka::fuzzing
