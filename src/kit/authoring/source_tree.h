#pragma once

// The source folder of a book: the book's own names, each file with the extension of the
// kind of file it is made from.

#include <cstdint>
#include <string>
#include <vector>

namespace ctecka::kit {

enum class SourceKind : std::uint8_t {
    Page,            // MENU.BRT and the files under TEXTY: UTF-8 text
    Picture,         // OBRAZKY/NAME.png (.jpg, .gif, .bmp, ...) becomes OBRAZKY/NAME
    Font,            // FONTY.OBR.psf (.psf.gz, .bdf) becomes FONTY.OBR
    FontColours,     // FONT.PAL.txt, a colour list, becomes FONT.PAL
    PictureColours,  // GRAFIKA.PAL.txt becomes GRAFIKA.PAL
    Copy,            // everything else, copied as it is
};

struct SourceFile {
    SourceKind kind = SourceKind::Copy;
    std::string source{};  // its path in the source folder, "/" between folders
    std::string output{};  // the file of the book it becomes
};

struct SourceTree {
    std::vector<SourceFile> files{};  // sorted by source path
    std::vector<std::string> errors{};
    std::vector<std::string> warnings{};
};

// The source folder, opened once: what is listed and read is that folder, whatever its path
// comes to name meanwhile. Folders inside it are reached through no link.
class SourceFolder {
  public:
    SourceFolder() = default;
    ~SourceFolder();
    SourceFolder(const SourceFolder&)            = delete;
    SourceFolder& operator=(const SourceFolder&) = delete;

    // Opens the folder `path` (which may be a link); an error text, empty on success.
    std::string Open(const std::string& path);
    [[nodiscard]] int Descriptor() const { return fd; }
    // "PATH/RELATIVE", as messages name a source.
    [[nodiscard]] std::string PathOf(const std::string& relative) const;

    // Lists the folder and everything below it. Names that begin with "." and editor backups
    // ending in "~" are left out, and so is the settings file at the top, and links to folders
    // are not followed. Two sources that make
    // one file of the book, or files of one folder whose names differ only in letter case, are
    // errors, as is a name the reader cannot reach (one holding "\" or a control character).
    [[nodiscard]] SourceTree List() const;
    // The source `relative` ("OBRAZKY/P.OBR.png") opened read-only and without waiting, when it
    // is a regular file of at most kOwnFileLimit bytes; -1 with `error` set otherwise.
    int OpenFile(const std::string& relative, std::string& error) const;
    // The whole of that file; false with `error` set.
    bool Read(const std::string& relative, std::vector<std::uint8_t>& bytes,
              std::string& error) const;

  private:
    std::string path{};
    int fd = -1;
};

// The name the reader opens a page by: "menu.brt" for the start page, "TEXTY\P2" for
// TEXTY/P2.
std::string ReaderPageName(const SourceFile& page);

}  // namespace ctecka::kit
