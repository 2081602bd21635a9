/*
 * Lists a source folder, decides from each file's name what it is and what it becomes, and opens
 * single files for reading. Open must succeed first: List and OpenFile both start from the
 * descriptor it keeps and go down one folder at a time relative to an open one. List walks the
 * tree, sorts what it found and then looks for sources whose outputs clash. Problems with single
 * entries are gathered in the tree as errors or warnings, so one bad entry does not end the
 * listing.
 */
#include "kit/authoring/source_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "kit/authoring/build_settings.h"
#include "kit/make/font_source.h"
#include "kit/make/own_file.h"
#include "kit/make/picture_source.h"
#include "l10n/translate.h"
#include "runtime/ascii.h"
#include "runtime/shown_text.h"

namespace ctecka::kit {
namespace {

// O_NOFOLLOW makes opening a folder fail when its name is a link, even one put there after the
// listing looked at it.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Applies to folders as well, so nothing below a folder such as ".git" is listed.
bool LeftOut(const std::string& name) {
    return name.starts_with(".") || name.ends_with("~");
}

// Why the reader cannot open a file of this name; empty when it can.
std::string UnreachableName(const std::string& path) {
    for (const char c : path) {
        if (c == '\\') {
            return path + ": " +
                   Translated("a name with \"\\\", which the reader takes for a folder");
        }
        // The cast keeps bytes above 127, as in UTF-8 names, from counting as negative and so as
        // control characters.
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            return path + ": " + Translated("a name with a control character");
        }
    }
    return {};
}

// What the source file at `relative` ("OBRAZKY/HRAD.OBR.jpg") is and the file it becomes.
SourceFile Classify(const std::string& relative) {
    // Just the first part of the path chooses the rules, so TEXTY/A/P2 is a page as TEXTY/P2 is.
    // At the top there is no slash, and `top` is the whole name.
    const std::size_t slash = relative.find('/');
    const std::string top   = relative.substr(0, slash);
    // What no rule below claims stays a copy under its own name.
    SourceFile file{SourceKind::Copy, relative, relative};
    // Cuts the source's extension off the output: OBRAZKY/HRAD.OBR.jpg with an extension of 4
    // becomes OBRAZKY/HRAD.OBR. The letter case of the rest stays as the author wrote it.
    const auto strip = [&](SourceKind kind, std::size_t extension) {
        file.kind   = kind;
        file.output = relative.substr(0, relative.size() - extension);
    };
    if (slash == std::string::npos) {
        if (SameIgnoringAsciiCase(relative, "MENU.BRT")) {
            file.kind = SourceKind::Page;
        } else if (const std::size_t ext = FontSourceExtension(relative);
                   ext > 0 &&
                   SameIgnoringAsciiCase(relative.substr(0, relative.size() - ext), "FONTY.OBR")) {
            strip(SourceKind::Font, ext);
        } else if (SameIgnoringAsciiCase(relative, "FONT.PAL.txt")) {
            // The 4 is the length of ".txt".
            strip(SourceKind::FontColours, 4);
        } else if (SameIgnoringAsciiCase(relative, "GRAFIKA.PAL.txt")) {
            strip(SourceKind::PictureColours, 4);
        }
    } else if (SameIgnoringAsciiCase(top, "TEXTY")) {
        file.kind = SourceKind::Page;
    } else if (SameIgnoringAsciiCase(top, "OBRAZKY")) {
        // A file under OBRAZKY without a known picture extension, such as a finished .OBR, remains
        // a copy.
        if (const std::size_t ext = PictureSourceExtension(relative); ext > 0) {
            strip(SourceKind::Picture, ext);
        }
    }
    return file;
}

// Needs the sorted list, so that the same folder gives the same errors in the same order. Each
// later file is compared with the first that took the name, so three sources of one output give
// two errors.
void CheckOutputNames(SourceTree& tree) {
    std::map<std::string, const SourceFile*> byName;
    for (const SourceFile& file : tree.files) {
        // The pointers stay valid because the loop adds to `errors` and leaves `files` alone. The
        // upper-case key brings TEXTY/p2 and TEXTY/P2 together.
        const auto [it, added] = byName.emplace(AsciiUpper(file.output), &file);
        if (added) continue;
        const SourceFile& other = *it->second;
        // Equal spelling means two sources of one file, as with A.OBR.png and A.OBR.jpg; otherwise
        // just the letter case differs.
        if (other.output == file.output) {
            tree.errors.push_back(Filled(Translated("%s and %s both become %s"),
                                         other.source.c_str(), file.source.c_str(),
                                         file.output.c_str()));
        } else {
            tree.errors.push_back(
                Filled(Translated("%s (from %s) and %s (from %s) differ only in "
                                  "letter case, which one DOS folder cannot hold"),
                       other.output.c_str(), other.source.c_str(), file.output.c_str(),
                       file.source.c_str()));
        }
    }
}

// Adds what the open folder `folder` (`relative` in the source, "" for the source itself)
// holds and everything below it.
void ListFolder(int folder, const std::string& relative, const std::string& shown,
                SourceTree& tree) {
    // Reads errno, so it has to be called right after the call that failed.
    const auto fail = [&](const std::string& where) {
        tree.errors.push_back(shown + (where.empty() ? "" : "/" + where) + ": " +
                              std::strerror(errno));
    };
    // closedir also closes the descriptor that the listing took over, so it gets a duplicate and
    // `folder` stays open for its owner.
    const int listed = ::dup(folder);
    DIR* listing     = listed < 0 ? nullptr : ::fdopendir(listed);
    if (listing == nullptr) {
        // fdopendir takes the descriptor over on success alone; after a failure it is still ours
        // to close.
        if (listed >= 0) ::close(listed);
        return fail(relative);
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || LeftOut(name)) continue;
        const std::string inside = relative.empty() ? name : relative + "/" + name;
        // `inside` is the path from the source's top, so a file of the same name in a subfolder is
        // listed like any other.
        if (inside == kBuildSettingsName) continue;  // build's own, not the book's
        struct stat own {};
        // Looks at the entry itself and not at what a link points to, so a link to a folder does
        // not count as a folder below.
        if (::fstatat(folder, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(inside);
            continue;
        }
        if (S_ISDIR(own.st_mode)) {
            const int sub = ::openat(folder, name.c_str(), kFolderFlags);
            if (sub < 0) {
                fail(inside);
                continue;
            }
            // `sub` stays open during the recursion, so each level of depth holds descriptors of
            // its own.
            ListFolder(sub, inside, shown, tree);
            ::close(sub);
            continue;
        }
        struct stat target {};
        // This time links are followed: a link to a regular file is listed as a file, while one
        // that leads nowhere is not reached and gives a warning.
        const bool reached = ::fstatat(folder, name.c_str(), &target, 0) == 0;
        if (S_ISLNK(own.st_mode) && reached && S_ISDIR(target.st_mode)) {
            tree.warnings.push_back(inside + ": " + Translated("a link to a folder, left out"));
        } else if (!reached || !S_ISREG(target.st_mode)) {
            tree.warnings.push_back(inside + ": " + Translated("not a regular file, left out"));
        } else if (std::string why = UnreachableName(inside); !why.empty()) {
            tree.errors.push_back(std::move(why));
        } else {
            tree.files.push_back(Classify(inside));
        }
    }
    ::closedir(listing);
}

}  // namespace

SourceFolder::~SourceFolder() {
    if (fd >= 0) ::close(fd);
}

std::string SourceFolder::Open(const std::string& folderPath) {
    path = folderPath;
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    // A second Open lets go of the folder opened before. After a failed one `fd` is negative, and
    // the destructor has nothing to close.
    if (fd >= 0) ::close(fd);
    // The folder given may be a link the author made; nothing inside it is followed to a folder.
    fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? folderPath + ": no source folder" : std::string();
}

std::string SourceFolder::PathOf(const std::string& relative) const {
    // For the root folder the path is left out, which gives "/MENU.BRT" and not "//MENU.BRT".
    return (path == "/" ? "" : path) + "/" + relative;
}

SourceTree SourceFolder::List() const {
    SourceTree tree;
    ListFolder(fd, "", path, tree);
    // readdir gives names in no set order; sorting makes the result the same from run to run.
    std::sort(tree.files.begin(), tree.files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.source < b.source; });
    CheckOutputNames(tree);
    return tree;
}

// The caller owns the descriptor returned and has to close it. For OBRAZKY/A/P.OBR.png the loop
// opens OBRAZKY, then A inside it, and the last part is opened from there. Going part by part is
// needed because O_NOFOLLOW guards just the last part of a path.
int SourceFolder::OpenFile(const std::string& relative, std::string& error) const {
    // A duplicate, because the loop closes each folder it leaves and must not close the member
    // `fd`.
    int folder     = ::dup(fd);
    int why        = errno;
    std::size_t at = 0;
    for (std::size_t slash = relative.find('/'); folder >= 0 && slash != std::string::npos;
         slash             = relative.find('/', at)) {
        const int next = ::openat(folder, relative.substr(at, slash - at).c_str(), kFolderFlags);
        // Kept before close can change errno; the message below needs the reason of the failed
        // openat.
        why            = errno;
        ::close(folder);
        folder = next;
        at     = slash + 1;
    }
    if (folder < 0) {
        error = ShownText(PathOf(relative)) + ": cannot open: " + std::strerror(why);
        return -1;
    }
    // `at` is now where the last part begins, or 0 for a file at the top.
    const int file = OpenOwnFileAt(folder, relative.substr(at), PathOf(relative), error);
    ::close(folder);
    return file;
}

bool SourceFolder::Read(const std::string& relative, std::vector<std::uint8_t>& bytes,
                        std::string& error) const {
    const int file = OpenFile(relative, error);
    if (file < 0) return false;
    // The result is kept until the descriptor is closed, so a failed read does not leak it.
    const bool read = ReadOwnDescriptor(file, PathOf(relative), bytes, error);
    ::close(file);
    return read;
}

// Meant for sources of the kind Page: a name without a folder is taken for the start page without
// being looked at.
std::string ReaderPageName(const SourceFile& page) {
    if (page.output.find('/') == std::string::npos) return "menu.brt";
    // Puts the folder in capitals however the source spells it and keeps the rest: texty/A/p2
    // becomes TEXTY\A\p2.
    std::string name = "TEXTY" + page.output.substr(page.output.find('/'));
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

}  // namespace ctecka::kit
