#pragma once

// The user's own files, named on the command line or found in a source folder: fonts, colour
// lists, palettes, pictures. No rule of a book's names applies to them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ctecka::kit {

// The largest file the kit reads as an author's input.
inline constexpr std::size_t kOwnFileLimit = 64U << 20;

// The file at `path`, opened as the path it is, read-only: a regular file of at most
// kOwnFileLimit bytes, or -1 with `error` set ("PATH: why", the path as ShownText shows it).
// Anything else is never opened: a FIFO cannot make it wait, a device sees no open. The file
// opened is the one looked at, checked on its descriptor.
int OpenOwnFile(const std::string& path, std::string& error);

// The whole of that file; false with `error` set when it cannot be opened or read, or grew
// past the limit meanwhile.
bool ReadOwnFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// The same for the file `name` (one part) of the open folder `folder`, `shown` naming it in
// errors.
int OpenOwnFileAt(int folder, const std::string& name, const std::string& shown,
                  std::string& error);

// The whole of the open file `fd` (left open), `shown` naming it in errors.
bool ReadOwnDescriptor(int fd, const std::string& shown, std::vector<std::uint8_t>& bytes,
                       std::string& error);

}  // namespace ctecka::kit
