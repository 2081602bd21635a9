/*
 * Feeds the header's inline readers from a file descriptor through one buffer, which HasByte
 * refills when position reaches length. Open and Adopt both end in Start, which resets the read
 * state and counts the stream in machine.OpenStreams; Close and Abandon take it off that count
 * again. Failed reads and closes go to RunTimeError, while a failed open only returns false.
 */
#include "runtime/text_stream.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runtime/book_files.h"
#include "runtime/exit.h"
#include "runtime/keyboard.h"
#include "runtime/machine.h"

namespace ctecka {
namespace {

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

// The member defaults apply first, so fd is -1 and the Abandon inside the assignment finds nothing
// to close.
TextStream::TextStream(TextStream&& other) noexcept {
    *this = std::move(other);
}

TextStream& TextStream::operator=(TextStream&& other) noexcept {
    if (this == &other) return *this;
    Abandon();
    // The source is left closed with nothing buffered, so its destructor cannot close the
    // descriptor handed over. OpenStreams stays as it is, since the descriptor only changes owner.
    fd                = std::exchange(other.fd, -1);
    buffer            = std::move(other.buffer);
    position          = std::exchange(other.position, 0);
    length            = std::exchange(other.length, 0);
    bytesBeforeBuffer = std::exchange(other.bytesBeforeBuffer, 0);
    physicalEnd       = std::exchange(other.physicalEnd, false);
    return *this;
}

bool TextStream::Open(const BoundedString& name) {
    AtFileOperation();
    if (fd >= 0) Close();
    fd = OpenBookFile(name.View());
    return Start(name.View());
}

bool TextStream::Adopt(int openFd, const BoundedString& name) {
    if (fd >= 0) Close();
    fd = openFd;
    return Start(name.View());
}

bool TextStream::Start(std::string_view name) {
    if (fd < 0) {
        Notify(StreamEvent::Kind::OpenFailed, name);
        return false;
    }
    Notify(StreamEvent::Kind::Opened, name);
    ++machine.OpenStreams;
    // Left uninitialised, as make_unique_for_overwrite would (which emscripten's library lacks).
    if (!buffer) buffer = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kBufferSize]);
    // Equal position and length make the first read go to HasByte for a fill.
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
    AtFileOperation();
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), kBufferSize);
        if (got >= 0) {
            // Here length is still that of the used-up fill. After a first fill of 65536 bytes the
            // sum becomes 65536 as position returns to 0, so Offset does not jump; the empty fill
            // at the end keeps it right too.
            bytesBeforeBuffer += length;
            position    = 0;
            length      = static_cast<std::size_t>(got);
            physicalEnd = length == 0;
            return !physicalEnd;
        }
        if (errno != EINTR) {
            const int error = errno;
            Notify(StreamEvent::Kind::ReadFailed, {}, error);
            RunTimeError(DosErrorNumber(error), kReadPlace);
        }
    }
}

void TextStream::Close() {
    if (fd < 0) RunTimeError(kNotOpen, kClosePlace);
    const int result = ::close(fd);
    // Saved at once, because the observer called below may change errno.
    const int error  = errno;
    // The stream is marked closed before anything is reported, so a later Abandon does not close
    // the same descriptor number twice.
    fd               = -1;
    position = length = 0;
    --machine.OpenStreams;
    Notify(StreamEvent::Kind::Closed, {});
    if (result != 0 && error != EINTR) RunTimeError(DosErrorNumber(error), kClosePlace);
}

void TextStream::Abandon() {
    if (fd < 0) return;
    ::close(fd);
    fd       = -1;
    position = length = 0;
    --machine.OpenStreams;
}

void TextStream::Notify(StreamEvent::Kind kind, std::string_view name, int error) const {
    if (wiring.streamObserver != nullptr) {
        wiring.streamObserver(StreamEvent{kind, name, this, error}, wiring.streamObserverContext);
    }
}

int OpenStreamCount() {
    return machine.OpenStreams;
}

void SetStreamObserver(StreamObserver observer, void* context) {
    wiring.streamObserver        = observer;
    wiring.streamObserverContext = context;
}

}  // namespace ctecka
