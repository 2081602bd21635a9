/*
 * Makes a uniquely named temporary folder, writes files into it and removes the whole tree in the
 * destructor. Open has to succeed before Write is called, because Write joins its names to the
 * stored path. A path that is still empty means there is nothing to remove.
 */
#include "kit/authoring/scratch_book.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "l10n/translate.h"
#include "output/whole_file.h"

namespace fs = std::filesystem;

namespace ctecka::kit {

ScratchBook::~ScratchBook() {
    if (path.empty()) return;
    // The overload with an error code does not throw for a failed removal, which a destructor must
    // not let out.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string ScratchBook::Open() {
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "ctecka-build-XXXXXX").string();
    if (error) return Translated("cannot find a folder for temporary files: ") + error.message();
    // mkdtemp replaces the X's in `pattern` itself, so the string holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        return Filled(Translated("cannot write %s"), pattern.c_str()) + ": " + std::strerror(errno);
    }
    // Set on success alone, so the destructor does not remove a folder that was not made here.
    path = pattern;
    return {};
}

std::string ScratchBook::Write(const std::string& name, std::span<const std::uint8_t> bytes) {
    const fs::path file = fs::path(path) / name;
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        return Filled(Translated("cannot write %s"), file.parent_path().c_str()) + ": " +
               error.message();
    }
    // O_EXCL makes a second Write of the same name fail rather than replace the first file.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written =
        fd >= 0 &&
        output::WriteAll(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    // Saved before close, which may change errno.
    const int why = errno;
    if (fd >= 0) close(fd);
    return written
               ? std::string()
               : Filled(Translated("cannot write %s"), file.c_str()) + ": " + std::strerror(why);
}

}  // namespace ctecka::kit
