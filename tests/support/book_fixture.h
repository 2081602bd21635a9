#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/machine.h"
#include "support/fake_host.h"

namespace ctecka::testing {

// Bytes from a string literal that may hold any byte ("\x1a", "\r\n").
inline std::string Bytes(std::string_view text) {
    return std::string(text);
}

// The code page 852 bytes of a UTF-8 text ("řeka.brt"), as a DOS book holds its names and
// text; every character must be one of the code page's.
std::string Cp852(std::string_view utf8);

// How a copy of a book stores the Czech names its pages give in code page 852.
enum class CzechNames : std::uint8_t {
    Ascii,        // none: the same book with ASCII names in its pages and folders
    SameBytes,    // the bytes DOS wrote
    Utf8,         // renamed into UTF-8
    Utf8OfCp437,  // renamed into UTF-8 as read in code page 437, as Linux's vfat driver shows
};

// The name of a way of storing names, for test names: "Utf8OfCp437".
std::string NameOfCzechNames(const ::testing::TestParamInfo<CzechNames>& names);

// Writes into `folder` a small book whose names are Czech, stored as `names` says, or ASCII:
// the start page links to TEXTY\řeka.brt as "řeka.brt" (link 1) and as "ŘEKA.BRT" (link 3) and
// draws OBRAZKY\čáp.obr; that page links back (1) and to TEXTY\ŠÍPY\lesy (2), which draws
// OBRAZKY\ŠÍPY\čáp.obr. Its pages and pictures are the same whatever the names.
void WriteCzechNamedBook(const std::filesystem::path& folder, CzechNames names);

// A picture file: the header for width x height, then the pixel bytes given.
std::string PictureFile(int width, int height, const std::vector<std::uint8_t>& pixels);

// Makes every further read of the open file `path` fail as the system would fail it: the
// descriptor open on it is made to refer to a folder, which cannot be read (EISDIR).
void MakeReadsFail(const std::filesystem::path& path);

// A temporary book folder that is the book root for the test, with every reader table in its
// power-on state and a FakeHost active.
class BookTest : public ::testing::Test {
  protected:
    BookTest();
    ~BookTest() override;

    // Puts the machine into its power-on state, with this book and host.
    void ResetMachine();

    // Writes a file of the book (the path uses "/", folders are made as needed).
    void WriteFile(const std::string& path, std::string_view contents);
    // A complete, valid set of start-up files: an empty start page, plain palettes, a font
    // whose every byte is `fontByte`.
    void WriteStartUpFiles(std::uint8_t fontByte = 1);

    // The colour index at screen pixel (x, y).
    static std::uint8_t Pixel(int x, int y);

    std::filesystem::path root;
    FakeHost host;
};

}  // namespace ctecka::testing
