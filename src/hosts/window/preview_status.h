#pragma once

// How the latest build of a previewed book went: `ctecka-kit preview` keeps a one-line note in
// the book folder, beside the build record, while a build fails (it is removed again once one
// succeeds and when the preview ends), and the window that watches the book shows it in its
// title.

#include <cstddef>
#include <string>

namespace ctecka {

inline constexpr const char* kPreviewStatusName = ".ctecka-preview";
// The most bytes of it read: a title's worth.
inline constexpr std::size_t kPreviewStatusLimit = 1024;

// The note in the folder open as `folderFd`: the file's first line as ShownText shows outside
// text, in UTF-8; empty when there is no such regular file (a link is not followed).
std::string ReadPreviewStatus(int folderFd);

}  // namespace ctecka
