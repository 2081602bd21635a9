/*
 * Opens and reads regular files of limited size, reporting each failure as text that begins with
 * the file's shown name. ReadOwnFile opens through OpenOwnFile and OpenOwnFileAt, reads through
 * ReadOwnDescriptor and closes the descriptor. A file can change between these steps, so its type
 * is checked by name and again on the descriptor, and its size both at opening and while reading.
 */
#include "kit/make/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "l10n/translate.h"
#include "runtime/shown_text.h"

namespace ctecka::kit {
namespace {

// Device and inode together identify a file, whatever name led to it.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string OverLimit() {
    return Filled(Translated("more than the %llu bytes an input may have"),
                  static_cast<unsigned long long>(kOwnFileLimit));
}

}  // namespace

int OpenOwnFile(const std::string& path, std::string& error) {
    // AT_FDCWD resolves a relative path from the working directory; an absolute one is not
    // affected.
    return OpenOwnFileAt(AT_FDCWD, path, path, error);
}

int OpenOwnFileAt(int folder, const std::string& name, const std::string& shown,
                  std::string& error) {
    const auto fail = [&](const std::string& why) {
        error = ShownText(shown) + ": " + why;
        return -1;
    };
    struct stat seen {};
    // Without flags this follows symbolic links, as openat below does, so a link to a regular file
    // is accepted.
    if (fstatat(folder, name.c_str(), &seen, 0) != 0) {
        return fail(Translated("cannot open: ") + std::string(std::strerror(errno)));
    }
    if (!S_ISREG(seen.st_mode)) return fail(Translated("not a regular file"));
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since the check, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(Translated("cannot open: ") + std::string(std::strerror(errno)));
    struct stat opened {};
    const bool same = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameFile(opened, seen);
    if (!same || static_cast<std::uint64_t>(opened.st_size) > kOwnFileLimit) {
        // On success the caller owns the descriptor; here it must be closed before the error is
        // returned.
        close(fd);
        // Something else may have taken its place meanwhile.
        return fail(
            same ? Filled(Translated("%lld bytes, "), static_cast<long long>(opened.st_size)) +
                       OverLimit()
                 : Translated("not a regular file"));
    }
    return fd;
}

bool ReadOwnFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    error.clear();
    const int fd = OpenOwnFile(path, error);
    if (fd < 0) return false;
    const bool read = ReadOwnDescriptor(fd, path, bytes, error);
    close(fd);
    return read;
}

bool ReadOwnDescriptor(int fd, const std::string& shown, std::vector<std::uint8_t>& bytes,
                       std::string& error) {
    error.clear();
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        error = ShownText(shown) + ": " + Translated("not a regular file");
        return false;
    }
    bytes.clear();
    // The size only spares reallocation; the loop reads to the real end, wherever that is by then.
    bytes.reserve(static_cast<std::size_t>(opened.st_size));
    std::uint8_t block[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        // A signal interrupted the call before any data came, so it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = ShownText(shown) + ": " + Translated("cannot read: ") + std::strerror(errno);
        }
        if (got <= 0) break;
        // Tested before appending, so a file of exactly the limit passes and one byte more fails.
        if (bytes.size() + static_cast<std::size_t>(got) > kOwnFileLimit) {
            error = ShownText(shown) + ": " + Translated("grew to ") + OverLimit();
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    // After a failure the caller gets no partial content.
    if (!error.empty()) bytes.clear();
    return error.empty();
}

}  // namespace ctecka::kit
