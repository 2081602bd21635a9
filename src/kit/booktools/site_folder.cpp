/*
 * Builds a site in a fresh folder beside OUT and swaps the two by renaming once the new one is
 * whole. Begin sorts the entries of OUT into kept ones, folders of earlier sites and replaceable
 * files, then makes the new folder. The write methods fill it and note each success in `written`,
 * from which Finish makes the list that a later Begin reads to recognise export's files. Finish
 * then syncs, moves kept and carried entries over, swaps the folders and removes the old site.
 * Begin must succeed before anything is written; the destructor clears the new folder away unless
 * the swap was reached.
 */
#include "kit/booktools/site_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>

#include "hosts/png_file.h"
#include "kit/booktools/page_text.h"
#include "l10n/translate.h"
#include "output/whole_file.h"

namespace ctecka::kit {
namespace {

// Longer lists are no list export wrote.
constexpr std::size_t kLongestSiteList = 64 * 1024 * 1024;
// ListedFiles compares this line exactly: with another wording, lists already on disk read as
// empty and their files count as foreign.
constexpr const char* kSiteListHeading = "ctecka-kit export wrote these files here:";

std::string Reason(int error) {
    return std::strerror(error);
}

// The names in a folder, without "." and ".."; false when it cannot be read to its end.
bool NamesIn(int folderFd, std::vector<std::string>& names) {
    // A descriptor of its own, because closedir closes the one given to fdopendir, while the
    // caller goes on using `folderFd`.
    const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    if (!dir) {
        close(fd);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart.
        errno               = 0;
        const dirent* found = readdir(dir.get());
        if (found == nullptr) return errno == 0;
        const std::string name = found->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
}

// The files that the list in `folderFd` names, when it is a regular file that export wrote.
std::set<std::string> ListedFiles(int folderFd) {
    std::set<std::string> names;
    // O_NONBLOCK keeps the open from hanging when the name belongs to a FIFO; the S_ISREG test
    // below then turns it away. A link fails to open at all, and each of these cases gives an
    // empty set.
    const int fd =
        openat(folderFd, kSiteListName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return names;
    struct stat info {};
    std::string text;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[65536];
        // Reading stops once the text is over the limit, so an oversized list costs at most one
        // buffer more and is still recognised as too long below.
        for (ssize_t got;
             text.size() <= kLongestSiteList && (got = read(fd, buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    if (text.size() > kLongestSiteList || !text.starts_with(std::string(kSiteListHeading) + "\n")) {
        return names;
    }
    std::size_t start = std::string_view(kSiteListHeading).size() + 1;
    // A name counts only with its newline: from "index.html" and a cut-off "page-1" without one,
    // just "index.html" is taken.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        names.insert(text.substr(start, end - start));
    }
    return names;
}

// Eight hex digits, such as "0000beef". They may collide, so callers create the name exclusively
// and try again when it is taken.
std::string RandomSuffix() {
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", random());
    return suffix;
}

// Removes the site that export wrote to the folder `name` in `folderFd`: the files of its list
// and the folders it took in, each the same way, then the folder when nothing else is left.
void RemoveSiteIn(int folderFd, const std::string& name) {
    // A missing folder or a link in its place is passed over without an error.
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    for (const std::string& entry : ListedFiles(fd)) {
        if (entry.ends_with('/')) {
            RemoveSiteIn(fd, entry.substr(0, entry.size() - 1));
        } else if (entry.find('/') == std::string::npos && IsSiteFileName(entry)) {
            unlinkat(fd, entry.c_str(), 0);
        }
    }
    // The list does not name itself, so it is removed separately, and last, so that a removal cut
    // short still leaves the names of the files to remove.
    unlinkat(fd, kSiteListName, 0);
    close(fd);
    // Fails on a folder that still holds something, which leaves entries that are not on the list
    // where they are.
    unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
}

// Each file goes to the disk with the rest of the site, in one sync before the site is put in
// place.
constexpr output::Sync kSync = output::Sync::WithTheFolder;

}  // namespace

// Answers from what Begin found in OUT; before Begin it is false for every name.
bool SiteFolder::Keeps(const std::string& name) const {
    return std::find(kept.begin(), kept.end(), name) != kept.end();
}

// Turns false for a folder once CarryFolder has taken it, since that moves the name out of
// `oldFolders`.
bool SiteFolder::HadFolder(const std::string& name) const {
    return std::find(oldFolders.begin(), oldFolders.end(), name) != oldFolders.end();
}

void SiteFolder::CarryFolder(const std::string& name) {
    const auto old = std::find(oldFolders.begin(), oldFolders.end(), name);
    if (old == oldFolders.end()) return;
    // Out of `oldFolders`, the folder escapes RemoveOldSite; in `carried`, Finish moves it over,
    // and in `written` it gets into the new list. A name that is not in `oldFolders` changes
    // nothing.
    oldFolders.erase(old);
    carried.push_back(name);
    written.push_back(name + "/");
}

// Begin, RemoveSiteIn and RemoveOldSite all decide by this what may be replaced or deleted. A new
// kind of file has to be added here too: otherwise the next Begin puts it among `kept`, and Finish
// moves the old copy over the newly written one.
bool IsSiteFileName(std::string_view name) {
    return name == "index.html" || name == "index.png" || name == "pages.html" ||
           name == kSiteListName || name == kCollectionRecordName || name == "reader.html" ||
           name == "reader-book.js" || name == "ctecka-web.js" || name == "ctecka-web.wasm" ||
           name == "ctecka-app.js" || name == "ctecka-app.css" || name == "ctecka-icon.svg" ||
           name == "search.js" || name == "sitemap.xml" ||
           (name.starts_with("search-") && name.ends_with(".json")) ||
           (name.starts_with("page-") && (name.ends_with(".html") || name.ends_with(".png")));
}

SiteFolder::~SiteFolder() {
    if (!finished && newFd >= 0) {
        for (const std::string& name : written) {
            if (name.ends_with('/') &&
                std::find(carried.begin(), carried.end(), name.substr(0, name.size() - 1)) !=
                    carried.end()) {
                continue;  // still in OUT, where it stays
            }
            if (name.ends_with('/')) {
                // A folder taken in with AddFolder is cleared by its own list, so a book's files
                // go only as far as that list names them.
                RemoveSiteIn(newFd, name.substr(0, name.size() - 1));
            } else {
                unlinkat(newFd, name.c_str(), 0);
            }
        }
    }
    // Also covers a Begin that made the folder but could not open it. Only an empty folder is
    // removed this way.
    if (!finished && !newName.empty()) unlinkat(parentFd, newName.c_str(), AT_REMOVEDIR);
    for (const int fd : {newFd, outFd, parentFd}) {
        if (fd >= 0) close(fd);
    }
}

std::string SiteFolder::Begin(const std::string& out, bool replaceOwnFiles) {
    outPath          = out;
    std::string path = out;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "out/site//" has become "out/site" by now, giving the parent "out" and the name "site".
    // "/site" gives the parent "/", and a bare "site" gives ".".
    std::size_t slash = path.rfind('/');
    outName           = slash == std::string::npos ? path : path.substr(slash + 1);
    if (outName.empty() || outName == "." || outName == "..") {
        // A folder named by "." or "..": its own name in its own parent.
        const std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), free);
        if (!real) return Filled(Translated("cannot write to %s: "), out.c_str()) + Reason(errno);
        // With "." in /srv/site this gives the parent /srv and the name "site", which can be
        // renamed where "." cannot. The root folder leaves an empty name and is refused.
        path    = real.get();
        slash   = path.rfind('/');
        outName = path.substr(slash + 1);
        if (outName.empty()) return Translated("cannot write the site in place of the folder /");
    }
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    parentPath               = parent;
    parentFd                 = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        return Filled(Translated("cannot open the folder %s: "), parent.c_str()) + Reason(errno);
    }

    struct stat info {};
    // Looks at the entry itself, not at what a link leads to. `info` is used again at the end, for
    // the permissions of the new folder.
    if (fstatat(parentFd, outName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return Filled(Translated("%s is a symbolic link: export writes into a folder, never "
                                     "through a link"),
                          out.c_str());
        }
        if (!S_ISDIR(info.st_mode)) return Filled(Translated("%s is no folder"), out.c_str());
        // O_NOFOLLOW makes this fail if a link has taken the name since the check above.
        outFd = openat(parentFd, outName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        std::vector<std::string> names;
        if (outFd < 0 || !NamesIn(outFd, names)) {
            return Filled(Translated("cannot read %s: "), out.c_str()) + Reason(errno);
        }
        // Sorted, so that the foreign file named in the refusal does not depend on the order of
        // the directory.
        std::sort(names.begin(), names.end());
        const std::set<std::string> listed = ListedFiles(outFd);
        std::vector<std::string> foreign;
        for (const std::string& name : names) {
            struct stat entry {};
            if (fstatat(outFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
                const std::string entryPath = out + "/" + TerminalText(name);
                return Filled(Translated("cannot look at %s: "), entryPath.c_str()) + Reason(errno);
            }
            // Needs both a real folder and its name with "/" in the list; an unlisted folder goes
            // on to the checks below.
            if (S_ISDIR(entry.st_mode) && listed.contains(name + "/")) {
                oldFolders.push_back(name);  // a book of a collection written before
                continue;
            }
            const bool ownKind = IsSiteFileName(name);
            // A folder or a device with one of export's names stops the export even with
            // `replaceOwnFiles`, as nothing here would remove it.
            if (ownKind && !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) {
                const std::string entryPath = out + "/" + TerminalText(name);
                return Filled(Translated("%s is no file: export does not replace it"),
                              entryPath.c_str());
            }
            // Three cases: "notes.txt" is kept and foreign; an unlisted "index.html", or one that
            // is a link, is foreign but not kept, so it gets replaced when allowed; a listed
            // regular "index.html" is neither. The list file passes without being listed.
            if (!ownKind) kept.push_back(name);
            const bool own = ownKind && S_ISREG(entry.st_mode) &&
                             (name == kSiteListName || listed.contains(name));
            if (!own) foreign.push_back(name);
        }
        if (!foreign.empty() && !replaceOwnFiles) {
            return Filled(Translated("%s holds files that export did not write, such as %s: name a "
                                     "new or empty folder, or add --force to replace only "
                                     "export's own files there"),
                          out.c_str(), TerminalText(foreign.front()).c_str());
        }
    } else if (errno != ENOENT) {
        return Filled(Translated("cannot look at %s: "), out.c_str()) + Reason(errno);
    }

    // Cut to 200 bytes so the name stays within the usual limit of 255: 1 + 200 + 8 for the stem,
    // 8 for the suffix and 4 for the "-old" of PutInPlace make 221.
    const std::string stem = "." + outName.substr(0, 200) + ".export-";
    for (int attempt = 0;; ++attempt) {
        newName = stem + RandomSuffix();
        if (mkdirat(parentFd, newName.c_str(), 0777) == 0) break;
        const int error = errno;
        // Emptied so that the destructor does not try to remove a folder that was not made here.
        newName.clear();
        if (error != EEXIST || attempt == 100) {
            outputFailed = true;
            return Filled(Translated("cannot make a folder next to %s: "), out.c_str()) +
                   Reason(error);
        }
    }
    newFd = openat(parentFd, newName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (newFd < 0) {
        outputFailed = true;
        return Filled(Translated("cannot open a folder next to %s: "), out.c_str()) + Reason(errno);
    }
    // The new folder takes the place of the old one, with its permissions.
    if (outFd >= 0) fchmod(newFd, info.st_mode & 07777);
    return {};
}

std::string SiteFolder::WriteText(const std::string& name, std::string_view text) {
    return Written(name, output::WriteWholeFile(newFd, name, 0666, text, kSync));
}

std::string SiteFolder::WriteFileBy(const std::string& name,
                                    const std::function<std::string(std::FILE*)>& write) {
    return Written(name, output::WriteWholeFile(newFd, name, 0666, write, kSync));
}

std::string SiteFolder::Written(const std::string& name, const std::string& error) {
    if (!error.empty()) {
        // Names the path in OUT that the user knows, though the file was being made in the new
        // folder.
        const std::string path = outPath + "/" + name;
        return Filled(Translated("cannot write %s"), path.c_str()) + ": " + error;
    }
    // Only a file that was written gets here, so the list and the destructor's cleanup name no
    // failed ones.
    written.push_back(name);
    return {};
}

int SiteFolder::CreateUnnamed(std::string& error) {
    int fd = openat(newFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // A file system without unnamed files: a named one, taken out of the folder at once.
        const std::string name = ".ctecka-text-" + RandomSuffix();
        fd = openat(newFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) unlinkat(newFd, name.c_str(), 0);
        // Only a name already taken gets another try; another failure ends the loop with its errno
        // kept for the message.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) error = Reason(errno);
    return fd;
}

std::string SiteFolder::WritePng(const std::string& name, int width, int height,
                                 std::span<const std::uint8_t> rgb) {
    return WriteFileBy(name,
                       [&](std::FILE* file) { return WriteRgbPngTo(file, width, height, rgb); });
}

bool SiteFolder::MoveEntries(int from, int to, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (renameat(from, names[i].c_str(), to, names[i].c_str()) == 0) continue;
        const int error = errno;
        while (i-- > 0) renameat(to, names[i].c_str(), from, names[i].c_str());
        // The renames that undo the move may change errno, and Finish reads it for its message. A
        // failure at index 2 undoes 1, then 0.
        errno = error;
        return false;
    }
    return true;
}

std::string SiteFolder::PutInPlace(std::string& oldName) {
    const std::string failed =
        Filled(Translated("cannot put the new site in place of %s: "), outPath.c_str());
    const char* from = newName.c_str();
    const char* to   = outName.c_str();
    if (outFd < 0) {
        // Begin found no OUT; should one have appeared since, this fails instead of replacing it.
        if (renameat2(parentFd, from, parentFd, to, RENAME_NOREPLACE) == 0) return {};
        if (errno != EINVAL && errno != ENOSYS) return failed + Reason(errno);
        // A file system that cannot rename without replacing: rename only while OUT is missing.
        struct stat info {};
        if (fstatat(parentFd, to, &info, AT_SYMLINK_NOFOLLOW) == 0) return failed + Reason(EEXIST);
        return renameat(parentFd, from, parentFd, to) == 0 ? std::string() : failed + Reason(errno);
    }
    if (renameat2(parentFd, from, parentFd, to, RENAME_EXCHANGE) == 0) {
        // After the exchange the old site bears the new folder's former name.
        oldName = newName;
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) return failed + Reason(errno);
    // A file system that cannot swap two names: the old OUT moves aside for the new one.
    const std::string aside = newName + "-old";
    if (renameat(parentFd, to, parentFd, aside.c_str()) != 0) return failed + Reason(errno);
    if (renameat(parentFd, from, parentFd, to) != 0) {
        const int error = errno;
        // Gives the old site its name back, so that a failure here does not leave OUT missing.
        renameat(parentFd, aside.c_str(), parentFd, to);
        return failed + Reason(error);
    }
    oldName = aside;
    return {};
}

void SiteFolder::RemoveOldSite(const std::string& oldName) {
    std::vector<std::string> names;
    // `outFd` was opened before the swap and still refers to the old folder, whatever its name is
    // now.
    NamesIn(outFd, names);
    for (const std::string& name : names) {
        struct stat entry {};
        if (IsSiteFileName(name) &&
            fstatat(outFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode))) {
            unlinkat(outFd, name.c_str(), 0);
        }
    }
    // Carried folders have left this list, so what remains are the ones the new site does not take
    // over.
    for (const std::string& name : oldFolders) RemoveSiteIn(outFd, name);
    // Whatever else came into the old folder meanwhile stays there, with the folder.
    unlinkat(parentFd, oldName.c_str(), AT_REMOVEDIR);
}

std::string SiteFolder::Finish() {
    // In name order: the books of a collection are written in the order they finish.
    std::vector<std::string> names = written;
    // A copy is sorted and listed; writing the list below adds its own name to `written`, which
    // lets the destructor remove it if a later step fails.
    std::sort(names.begin(), names.end());
    std::string list = std::string(kSiteListHeading) + "\n";
    for (const std::string& name : names) list += name + "\n";
    if (std::string error = WriteText(kSiteListName, list); !error.empty()) return error;
    // The new files go to the disk first: what moves over from OUT is away from the old site
    // only for the moment of its renames.
    std::string error = output::SyncFileSystemOf(newFd);
    if (!error.empty()) return Translated("cannot put the new site on the disk: ") + error;
    std::vector<std::string> moved = kept;
    moved.insert(moved.end(), carried.begin(), carried.end());
    // Moved in before the swap, so the new site already holds them when it takes OUT's name.
    if (outFd >= 0 && !MoveEntries(outFd, newFd, moved)) {
        return Filled(Translated("cannot keep the other files of %s in the new site: "),
                      outPath.c_str()) +
               Reason(errno);
    }
    std::string oldName;
    error = PutInPlace(oldName);
    if (!error.empty()) {
        // Both descriptors still refer to their folders, so the entries can go back to OUT before
        // the destructor clears the new one.
        if (outFd >= 0) MoveEntries(newFd, outFd, moved);
        return error;
    }
    // The entries moved in are on the disk with the folder that holds them now.
    if (!moved.empty()) fsync(newFd);
    // Set as soon as the swap is done: from here `newFd` is the live site, which the destructor
    // would otherwise empty, even if the sync below reports an error.
    finished = true;
    if (outFd >= 0) RemoveOldSite(oldName);
    // Makes the renames in the parent folder last; EINVAL is let pass, as some file systems cannot
    // sync a folder.
    if (fsync(parentFd) != 0 && errno != EINVAL) {
        return Translated("cannot put the new site on the disk: ") + Reason(errno);
    }
    return {};
}

}  // namespace ctecka::kit
