#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ctecka::bench {

// A page of the benchmark book and what the least possible work of showing it is.
struct BenchPage {
    std::string name;                // as ShowPage is given it
    std::vector<std::string> files;  // the page file and every picture file it draws, in order
    std::size_t opaquePixels = 0;    // glyph and picture pixels that the page stores
    std::size_t bytes        = 0;    // size of the page file
};

// A book made for the benchmarks in a temporary folder: the font and palettes of a reference
// book, and pages and pictures generated here. It is the book root while the benchmarks run.
struct BenchBook {
    std::filesystem::path root;
    BenchPage typical;           // the start page: a few lines of Czech text and one picture
    BenchPage full;              // 39 x 14 glyphs over two pictures
    BenchPage largePages[3];     // 1, 4 and 16 MB of text with links
    std::string photo;           // a 320 x 200 picture, a quarter of it transparent
    std::string photoOtherCase;  // its name in another letter case, which is searched for
    std::size_t photoOpaquePixels = 0;
    std::string hugeHeader;  // claims 65535 x 65535 pixels in a file of four bytes
};

// Makes the book on first use (and removes it when the program ends); FontAtlas holds its font.
const BenchBook& TheBenchBook();

// The least work of showing a page: reading each of its files once, clearing the picture
// memory and storing as many pixels as the page stores, all without any rule applied.
void ShowPageLowerBound(const BenchPage& page);

// Reads a whole file of the book into a buffer that is reused; returns the bytes read.
std::size_t ReadWholeBookFile(const std::string& path);
// The bytes the last ReadWholeBookFile read.
const std::uint8_t* LastReadBytes();

}  // namespace ctecka::bench
