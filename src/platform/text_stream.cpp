/*
 * Reads a book file block by block through a buffer and tells one observer of opens and closes. A
 * stream goes from Open through HasByte to Close or Abandon; a negative fd marks it closed, and
 * openStreams counts those open. A failed open returns false, while read and close errors go to
 * RunTimeError.
 */
#include "platform/text_stream.h"

#include <unistd.h>

#include <cerrno>

#include "platform/book_files.h"
#include "platform/exit.h"

namespace ctecka {
namespace {

int openStreams         = 0;
StreamObserver observer = nullptr;
void* observerContext   = nullptr;

constexpr ErrorPlace kReadPlace{0x0001, 0x0102};
constexpr ErrorPlace kClosePlace{0x0001, 0x0147};

// Reading from a stream that is not open.
constexpr int kNotOpenForInput = 104;
// Closing a stream that is not open.
constexpr int kNotOpen = 103;

}  // namespace

TextStream::TextStream() = default;

TextStream::~TextStream() {
    Abandon();
}

bool TextStream::Open(const BoundedString& name) {
    if (fd >= 0) Close();
    fd = OpenBookFile(name.View());
    if (fd < 0) {
        Notify(StreamEvent::Kind::OpenFailed, name.View());
        return false;
    }
    Notify(StreamEvent::Kind::Opened, name.View());
    ++openStreams;
    // Kept for later opens; its bytes start unset, which is harmless while length is 0.
    if (!buffer) buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
    position          = 0;
    length            = 0;
    bytesBeforeBuffer = 0;
    physicalEnd       = false;
    return true;
}

bool TextStream::HasByte() {
    if (fd < 0) RunTimeError(kNotOpenForInput, kReadPlace);
    if (position < length) return true;
    if (physicalEnd) return false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), kBufferSize);
        if (got >= 0) {
            // Adds the block just used up before length changes: blocks of 500 and 200 bytes give
            // 0, 500, then 700 at the end.
            bytesBeforeBuffer += length;
            position    = 0;
            length      = static_cast<std::size_t>(got);
            physicalEnd = length == 0;
            return !physicalEnd;
        }
        if (errno != EINTR) RunTimeError(DosErrorNumber(errno), kReadPlace);
    }
}

void TextStream::Close() {
    if (fd < 0) RunTimeError(kNotOpen, kClosePlace);
    const int result = ::close(fd);
    // Saved at once, as the observer called below may change errno.
    const int error  = errno;
    fd               = -1;
    position = length = 0;
    --openStreams;
    Notify(StreamEvent::Kind::Closed, {});
    // Raised last, when the stream already counts as closed, so a later Abandon does not close the
    // descriptor again.
    if (result != 0 && error != EINTR) RunTimeError(DosErrorNumber(error), kClosePlace);
}

// Unlike Close, sends no event and raises no error, and does nothing on a closed stream.
void TextStream::Abandon() {
    if (fd < 0) return;
    ::close(fd);
    fd       = -1;
    position = length = 0;
    --openStreams;
}

void TextStream::Notify(StreamEvent::Kind kind, std::string_view name) const {
    if (observer != nullptr) observer(StreamEvent{kind, name}, observerContext);
}

int OpenStreamCount() {
    return openStreams;
}

void SetStreamObserver(StreamObserver newObserver, void* context) {
    observer        = newObserver;
    observerContext = context;
}

}  // namespace ctecka
