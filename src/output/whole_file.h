#pragma once

// Files written whole or not at all. A new file is made under no name in the folder of the file
// it is to be (a hidden name of its own where the file system cannot do that), put on the disk,
// and only then renamed over the old one, the folder put on the disk after it: whatever happens
// on the way (a full disk, a failed write, the program killed), the file is the one from before
// or the whole new one, and nothing else is left in the folder.

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace ctecka::output {

// Writes all of `bytes` to `fd`, again after a signal and after a short write; false with errno
// set when the system fails.
bool WriteAll(int fd, std::string_view bytes);

// Writes a file's bytes into the stream it is given; returns why it failed, empty when it did
// not. The stream is flushed after it.
using StreamWriter = std::function<std::string(std::FILE*)>;

// When a new file is put on the disk: before it takes its name, or later with every file of a
// new folder that is put in place as a whole, by SyncFileSystemOf once they are all written
// (one sync for them all, where a sync each would take many times as long as the writing).
enum class Sync { BeforeNaming, WithTheFolder };

// Writes the file `name` (no slash in it) in the folder open as `folderFd`. A link of that name
// is replaced by the file, never written through. The file is made with `mode` less the umask.
// Each returns why it failed (the writer's reason or the system's, without the file's name),
// empty on success.
std::string WriteWholeFile(int folderFd, const std::string& name, mode_t mode,
                           std::string_view bytes, Sync sync = Sync::BeforeNaming);
std::string WriteWholeFile(int folderFd, const std::string& name, mode_t mode,
                           const StreamWriter& write, Sync sync = Sync::BeforeNaming);
// The same for the file at `path`, in the folder its path names.
std::string WriteWholeFile(const std::string& path, mode_t mode, const StreamWriter& write);

// The same in two steps, for files that take their places together or not at all: the file is
// written whole and on the disk under a hidden name of its own beside `name`, given back in
// `hidden` (nothing is left when it fails); PutHiddenFileInPlace then renames it into `name`'s
// place, or unlinkat removes it again.
std::string WriteHiddenFile(int folderFd, const std::string& name, mode_t mode,
                            std::string_view bytes, std::string& hidden);
std::string PutHiddenFileInPlace(int folderFd, const std::string& hidden, const std::string& name);

// Puts on the disk all that is written to the file system that holds the folder `folderFd`;
// empty, or why not.
std::string SyncFileSystemOf(int folderFd);

// A file that a user names, such as a command's output: a device or a FIFO there is written to
// as it is, having no file to replace, and through a link the file it leads to is replaced.
// Any other path is written whole.
std::string WriteNamedFile(const std::string& path, mode_t mode, std::string_view bytes);
std::string WriteNamedFile(const std::string& path, mode_t mode, const StreamWriter& write);

}  // namespace ctecka::output
