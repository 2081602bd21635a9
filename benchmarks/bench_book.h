#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ctecka::bench {

// A page and the least work of showing it.
struct BenchPage {
    std::string name;                // as ShowPage is given it
    std::vector<std::string> files;  // the page file and every picture it draws, as found
    std::size_t opaquePixels = 0;    // glyph and picture pixels that showing it stores
    std::size_t bytes        = 0;    // size of the page file
};

// A book made for the benchmarks in a temporary folder (removed when the program ends): the
// font and palettes of a reference book, pages and pictures generated here.
struct BenchBook {
    std::filesystem::path root;
    BenchPage typical;           // the start page: a few lines of Czech text and one picture
    BenchPage full;              // 39 x 14 glyphs over two pictures that fill the screen
    BenchPage largePages[3];     // 1, 4 and 16 MB of text with links
    std::string photo;           // a 320 x 200 picture, a quarter of it transparent
    std::string photoOtherCase;  // its name in another letter case, which is searched for
    std::string photoCzechName;  // the same in a file whose Czech name a copy renamed into UTF-8
    std::string hugeHeader;      // claims 65535 x 65535 pixels in a file of four bytes
};

// Makes the book on first use. Every call makes it the book root, with its font loaded.
const BenchBook& TheBenchBook();

// The demo book's start page, or nullptr when the project has no demo book. Every call makes
// the demo book the book root, with its font loaded.
const BenchPage* DemoStartPage();
std::filesystem::path DemoBookRoot();

// Adds the benchmarks of the demo book when the project has one.
void RegisterDemoBenchmarks();

// The least work of showing a page: reading each of its files once, clearing the picture
// memory and storing as many pixels as the page stores, as one copy without any rule applied.
void ShowPageLowerBound(const BenchPage& page);

// Reads a whole file of the book (a path as found on disk) through a buffer of the stream's
// size; returns the bytes read.
std::size_t ReadWholeBookFile(const std::string& path);
// The buffer: the last 64 KiB, at most, that ReadWholeBookFile read.
const std::uint8_t* LastReadBytes();

}  // namespace ctecka::bench
