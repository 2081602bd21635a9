/*
 * Reads the first line of a small note through a folder descriptor; a file that is missing, empty
 * or not a regular one gives an empty string.
 */
#include "hosts/window/preview_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/descriptor.h"
#include "runtime/shown_text.h"

namespace ctecka {

std::string ReadPreviewStatus(int folderFd) {
    if (folderFd < 0) return {};
    // O_NONBLOCK keeps the open from waiting on a FIFO before fstat can turn it away.
    const Descriptor file(
        ::openat(folderFd, kPreviewStatusName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    std::string text(kPreviewStatusLimit, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const ssize_t got = ::read(file.Get(), text.data() + length, text.size() - length);
        // An error ends the text as the end of the file does, keeping the bytes already read.
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    text.resize(length);
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text.empty() ? text : ShownText(text, 200);
}

}  // namespace ctecka
