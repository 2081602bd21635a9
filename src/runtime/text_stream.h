#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/bounded_string.h"

namespace ctecka {

struct TextStream;

// Told of every open (with its name and result), close and failed read; tools and tests watch
// files this way.
struct StreamEvent {
    enum class Kind : std::uint8_t { Opened, OpenFailed, Closed, ReadFailed } kind;
    std::string_view name;               // empty for Closed and ReadFailed
    const TextStream* stream = nullptr;  // the stream it happened on
    int error                = 0;        // ReadFailed: the system's error number
};
using StreamObserver = void (*)(const StreamEvent& event, void* context);
// Installs the one observer of every stream; nullptr removes it.
void SetStreamObserver(StreamObserver observer, void* context);

// Reads one file of the book from front to back, one byte at a time. At the physical end of
// the file `ReadChar` returns 26 without moving; `AtEnd` also holds where the next byte is 26.
struct TextStream {
    TextStream();
    ~TextStream();
    TextStream(const TextStream&)            = delete;
    TextStream& operator=(const TextStream&) = delete;
    // Moving hands the open file over; a stream moved into is closed first, without reports.
    TextStream(TextStream&& other) noexcept;
    TextStream& operator=(TextStream&& other) noexcept;

    // Opens the named file for reading; false on any failure, without ending the program.
    bool Open(const BoundedString& name);
    // Reads the file already open on `openFd` instead, which it takes over: a file that the user
    // named rather than one of the book. `name` is what observers are told; false for -1.
    bool Adopt(int openFd, const BoundedString& name);
    std::uint8_t ReadChar() {
        // A closed stream has nothing buffered, so the quick path never reads one.
        if (position < length) return buffer[position++];
        return HasByte() ? buffer[position++] : kEndOfFile;
    }
    bool AtEnd() {
        if (position < length) return buffer[position] == kEndOfFile;
        return !HasByte() || buffer[position] == kEndOfFile;
    }
    void Close();
    // Closes without reporting errors: the program is ending anyway.
    void Abandon();
    // True when no byte at all is left (a byte 26 still to come does not count).
    bool AtPhysicalEnd() { return !HasByte(); }
    // How many bytes of the file have been read so far: the offset of the next byte.
    [[nodiscard]] std::uint64_t Offset() const { return bytesBeforeBuffer + position; }
    [[nodiscard]] bool IsOpen() const { return fd >= 0; }

    // The bytes that the next ReadChar calls would return, as far as they are buffered (filling
    // the buffer first when it is used up); empty only at the physical end. Readers of long runs
    // of bytes take them from here and then Skip them.
    std::span<const std::uint8_t> BufferedBytes() {
        if (!HasByte()) return {};
        return {buffer.get() + position, length - position};
    }
    // Moves past `count` of the bytes that BufferedBytes returned.
    void Skip(std::size_t count) { position += count; }

    static constexpr std::size_t kBufferSize = 64 * 1024;
    static constexpr std::uint8_t kEndOfFile = 26;

  private:
    // True when a byte is buffered after filling as needed; false at the physical end.
    bool HasByte();

    void Notify(StreamEvent::Kind kind, std::string_view name, int error = 0) const;
    // Reading starts at the front of the file now open on `fd`; false when there is none.
    bool Start(std::string_view name);

    int fd = -1;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t position            = 0;
    std::size_t length              = 0;
    std::uint64_t bytesBeforeBuffer = 0;      // the bytes of the file that earlier fills held
    bool physicalEnd                = false;  // the file has no more bytes; never asked again
};

// Descriptors the streams hold open now (for the resource tests).
int OpenStreamCount();

}  // namespace ctecka
