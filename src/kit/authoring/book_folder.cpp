#include "kit/authoring/book_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "output/whole_file.h"

namespace ctecka::kit {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> PartsOf(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t slash = name.find('/', at);
        if (slash == std::string::npos) slash = name.size();
        parts.push_back(name.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

bool IsPlainPart(const std::string& part) {
    return !part.empty() && part != "." && part != "..";
}

}  // namespace

BookFolder::~BookFolder() {
    if (fd >= 0) ::close(fd);
}

std::string BookFolder::Open(const std::string& folderPath, bool make) {
    path = folderPath;
    if (fd >= 0) ::close(fd);
    if (make && ::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return path + ": cannot make the folder: " + std::strerror(errno);
    }
    // The folder given may be a link the user made; what is inside it is never followed.
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && !make && errno == ENOENT) return {};
    if (fd < 0) return path + ": " + std::strerror(errno);
    return {};
}

int BookFolder::OpenParent(const std::string& name, bool make, std::string& last,
                           std::string& error) const {
    const std::vector<std::string> parts = PartsOf(name);
    if (fd < 0) {
        error = path + ": the folder is not open";
        return -1;
    }
    int folder = ::dup(fd);
    for (std::size_t i = 0; i < parts.size() && folder >= 0; ++i) {
        if (!IsPlainPart(parts[i])) {
            error = name + ": not a plain name of the book";
            ::close(folder);
            return -1;
        }
        if (i + 1 == parts.size()) {
            last = parts[i];
            return folder;
        }
        int next = ::openat(folder, parts[i].c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT && make &&
            (::mkdirat(folder, parts[i].c_str(), 0777) == 0 || errno == EEXIST)) {
            next = ::openat(folder, parts[i].c_str(), kFolderFlags);
        }
        if (next < 0) {
            error = path + "/" + name + ": " +
                    (errno == ELOOP || errno == ENOTDIR
                         ? std::string("a folder on the way is a link or a file")
                         : std::string(std::strerror(errno)));
        }
        ::close(folder);
        folder = next;
    }
    return -1;
}

std::optional<std::vector<std::uint8_t>> BookFolder::Read(const std::string& name,
                                                          std::size_t limit) const {
    std::string last, error;
    const int folder = OpenParent(name, false, last, error);
    if (folder < 0) return std::nullopt;
    const int file = ::openat(folder, last.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(folder);
    if (file < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::vector<std::uint8_t>> bytes;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) <= limit) {
        bytes.emplace(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t got = ::read(file, bytes->data() + done, bytes->size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (done != bytes->size()) bytes.reset();  // it changed while read, or failed
    }
    ::close(file);
    return bytes;
}

std::string BookFolder::MakeFolder(const std::string& name) {
    std::string last, error;
    const int folder = OpenParent(name, true, last, error);
    if (folder < 0) return error;
    if (::mkdirat(folder, last.c_str(), 0777) != 0 && errno != EEXIST) {
        error = path + "/" + name + ": " + std::strerror(errno);
    } else if (const int made = ::openat(folder, last.c_str(), kFolderFlags); made >= 0) {
        ::close(made);
    } else {
        error = path + "/" + name + ": a link or a file stands where the folder belongs";
    }
    ::close(folder);
    return error;
}

std::string BookFolder::Write(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::string last, error;
    const int folder = OpenParent(name, true, last, error);
    if (folder < 0) return error;
    // A link in the file's place is replaced, never followed.
    error = output::WriteWholeFile(
        folder, last, 0666,
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ::close(folder);
    return error.empty() ? error : path + "/" + name + ": " + error;
}

std::string BookFolder::Remove(const std::string& name) {
    std::string last, error;
    const int folder = OpenParent(name, false, last, error);
    if (folder < 0) return error;
    struct stat status {};
    if (::fstatat(folder, last.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) &&
        ::unlinkat(folder, last.c_str(), 0) != 0) {
        error = path + "/" + name + ": " + std::strerror(errno);
    }
    ::close(folder);
    return error;
}

}  // namespace ctecka::kit
