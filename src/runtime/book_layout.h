#pragma once

// How a book is laid out: the files the start-up reads, the folders its pages and pictures are
// in, and which colours each palette file gives. Every part of the programs that names them
// takes them from here.

#include <array>
#include <string_view>

namespace ctecka::book {

// The start page, as the start-up makes sure of it and as the first page shown names it; names
// match whatever their letter case, so both are one file.
inline constexpr char kStartFile[]      = "MENU.BRT";
inline constexpr char kStartPage[]      = "menu.brt";
inline constexpr char kFontPalette[]    = "FONT.PAL";
inline constexpr char kPicturePalette[] = "GRAFIKA.PAL";
inline constexpr char kFontImage[]      = "FONTY.OBR";

// The folders of the pages that links name and of the pictures that pages draw, and the
// prefixes that the reader puts before those names.
inline constexpr char kPageFolder[]    = "TEXTY";
inline constexpr char kPictureFolder[] = "OBRAZKY";
inline constexpr char kPagePrefix[]    = "TEXTY\\";
inline constexpr char kPicturePrefix[] = "OBRAZKY\\";

// The colours a palette file gives, first to last.
struct PaletteRange {
    int first = 0;
    int last  = 0;
};
inline constexpr PaletteRange kFontColours{0, 24};
inline constexpr PaletteRange kPictureColours{25, 255};

// The files the start-up reads, in the order it reads them.
inline constexpr std::array<std::string_view, 4> kStartUpFiles = {kStartFile, kFontPalette,
                                                                  kPicturePalette, kFontImage};

}  // namespace ctecka::book
