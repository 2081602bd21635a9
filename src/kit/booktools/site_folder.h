#pragma once

// The folder that export writes a website to, written so that nothing outside it is touched.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ctecka::kit {

// The file in which export lists, one a line, the files it wrote into a folder.
inline constexpr const char* kSiteListName = ".ctecka-export";
// The file in which a collection's export keeps what it needs to write only the books that
// changed the next time: each book's content hash and the words of its pages.
inline constexpr const char* kCollectionRecordName = ".ctecka-collection";

// Whether `name` is one of the kinds of files export writes: index.html, pages.html,
// page-*.html, page-*.png, the reader page's reader.html, reader-book.js, ctecka-web.js,
// ctecka-web.wasm, ctecka-app.js, ctecka-app.css and ctecka-icon.svg, a collection's
// search.js, search-*.json, sitemap.xml and record, and the list of what it wrote.
bool IsSiteFileName(std::string_view name);

// The site is made in a new folder next to OUT, each file written whole there (never through a
// link), and put on the disk and in OUT's place only when it is whole; until then OUT stays as
// it was, and an unfinished site is removed again.
//
// OUT may be missing, empty, or hold only what an earlier export wrote: the regular files
// named in its .ctecka-export. Anything else there (another file, a folder, a link, even one
// named like export's files) makes export refuse, unless `replaceOwnFiles` is set: then only
// export's own kinds of files in OUT are replaced (a link among them is removed, never
// followed), and everything else in OUT is kept as it is.
class SiteFolder {
  public:
    SiteFolder() = default;
    ~SiteFolder();
    SiteFolder(const SiteFolder&)            = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

    // Each returns an error text, empty on success.
    std::string Begin(const std::string& outPath, bool replaceOwnFiles);
    std::string WriteText(const std::string& name, std::string_view text);
    std::string WritePng(const std::string& name, int width, int height,
                         std::span<const std::uint8_t> rgb);
    // A file of the site written by `write`, which returns why it failed, empty when it did not;
    // the file is flushed and closed after it.
    std::string WriteFileBy(const std::string& name,
                            const std::function<std::string(std::FILE*)>& write);
    // A scratch file without a name in the folder the site is made in, open for reading and
    // writing, gone when it is closed; -1 with `error` set.
    int CreateUnnamed(std::string& error);
    // The folder the site is made in, for a whole site written into it as one of its folders
    // (a book of a collection); that folder is then taken in with AddFolder.
    [[nodiscard]] std::string NewFolderPath() const { return parentPath + "/" + newName; }
    // Takes in the folder `name` that a site was written to in NewFolderPath(); it is listed
    // with a "/" after its name, and an earlier one in OUT is replaced as export's own.
    void AddFolder(const std::string& name) { written.push_back(name + "/"); }
    // Whether OUT holds the folder `name` of a site that export took in before.
    [[nodiscard]] bool HadFolder(const std::string& name) const;
    // Takes that folder into the new site as it is: it is moved there when the site is put in
    // place (and back, when that fails), never written again.
    void CarryFolder(const std::string& name);
    // Whether OUT keeps an entry of this name, one export does not replace.
    [[nodiscard]] bool Keeps(const std::string& name) const;
    // Writes the list of the files written and puts the site in OUT's place.
    std::string Finish();
    // Whether Begin failed because no folder could be made or opened next to OUT, rather than
    // refused OUT.
    [[nodiscard]] bool OutputFailed() const { return outputFailed; }

  private:
    // Notes the file `name` as written when `error` is empty; the error naming the file otherwise.
    std::string Written(const std::string& name, const std::string& error);
    // Moves `names` from one folder to the other, all or (moving back what it moved) none.
    bool MoveEntries(int from, int to, const std::vector<std::string>& names);
    // Puts the new folder in OUT's place; the old OUT is then at `oldName`.
    std::string PutInPlace(std::string& oldName);
    void RemoveOldSite(const std::string& oldName);

    std::string outPath{};
    std::string parentPath{};  // the folder OUT is in
    std::string outName{};     // OUT's name in its parent folder
    std::string newName{};     // the folder the site is made in, next to OUT
    int parentFd = -1;
    int outFd    = -1;  // the OUT that exists already; -1 for none
    int newFd    = -1;
    std::vector<std::string> kept{};        // entries of OUT that stay
    std::vector<std::string> oldFolders{};  // folders of sites that export took in before
    std::vector<std::string> carried{};     // of those, the ones the new site keeps
    std::vector<std::string> written{};     // files of the new site
    bool finished     = false;
    bool outputFailed = false;
};

}  // namespace ctecka::kit
