#include "resources/picture.h"

#include <algorithm>
#include <span>
#include <string>

#include "display/screen.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"

namespace ctecka {

namespace {

constexpr std::uint8_t kMissingPixel = TextStream::kEndOfFile;

[[noreturn]] void FailPictureOpen(const BoundedString& name) {
    FailInGraphicsMode("CHYBA! Soubor " + std::string(name.View()) + " nelze otevrit!");
}

std::uint16_t ReadHeaderNumber(TextStream& stream) {
    const std::uint8_t high = stream.ReadChar();
    const std::uint8_t low  = stream.ReadChar();
    return static_cast<std::uint16_t>(high * 256 + low);
}

// What drawing the remaining pixels one by one would leave, once the file has ended and every
// pixel still to come has the colour 26: the rest of row `row` from column `column`, then every
// column of the rows after it up to lastRow. A picture may claim 65535 x 65535 pixels over a
// file of four bytes, so the rows are filled as ranges of the picture memory, and only until
// they start repeating the ranges already filled.
void FillRestWithMissingPixels(std::uint32_t column, std::uint32_t row, std::uint32_t x,
                               std::uint32_t width, std::uint32_t lastRow) {
    const std::uint32_t lastColumn = x + width - 1;
    FillPixels(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row),
               lastColumn - column + 1, kMissingPixel);
    if (row == lastRow) return;
    const std::uint32_t firstFull = row + 1;
    const std::uint32_t rows      = lastRow - row;
    if (width >= static_cast<std::uint32_t>(kScreenWidth)) {
        // Neighbouring rows touch or overlap: together they are one range.
        const std::uint64_t span = std::uint64_t{rows - 1} * kScreenWidth + width;
        FillPixels(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(firstFull),
                   static_cast<std::size_t>(std::min<std::uint64_t>(span, kFrameWindowSize)),
                   kMissingPixel);
        return;
    }
    // Row starts repeat every 1024 rows (65536 / gcd(320, 65536)).
    const std::uint32_t distinctRows = std::min<std::uint32_t>(rows, 1024);
    for (std::uint32_t r = firstFull; r < firstFull + distinctRows; ++r) {
        FillPixels(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(r), width,
                   kMissingPixel);
    }
}

// Draws the pixels; true when the file ends before they do.
bool DrawPixels(TextStream& stream, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                std::uint16_t height) {
    const auto lastColumn = static_cast<std::uint16_t>(x + width - 1);
    const auto lastRow    = static_cast<std::uint16_t>(y + height - 1);
    if (lastColumn < x || lastRow < y) return false;  // the picture would reach past 65535
    // Each row is drawn in the runs of bytes that the stream has buffered, straight from its
    // buffer and in file order, as reading and drawing them one by one would.
    for (std::uint32_t r = y; r <= lastRow; ++r) {
        for (std::uint32_t c = x; c <= lastColumn;) {
            const std::span<const std::uint8_t> bytes = stream.BufferedBytes();
            if (bytes.empty()) {
                FillRestWithMissingPixels(c, r, x, width, lastRow);
                return true;
            }
            const std::size_t n = std::min<std::size_t>(bytes.size(), lastColumn - c + 1);
            PutOpaquePixels(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(r),
                            bytes.data(), n);
            stream.Skip(n);
            c += static_cast<std::uint32_t>(n);
        }
    }
    return false;
}

}  // namespace

void DrawPicture(const BoundedString& name, std::uint16_t x, std::uint16_t y) {
    TextStream& stream = machine.SharedStream;
    if (!stream.Open(name)) FailPictureOpen(name);
    const std::uint16_t width       = ReadHeaderNumber(stream);
    const std::uint16_t height      = ReadHeaderNumber(stream);
    const std::uint64_t headerBytes = stream.Offset();
    const bool ranOut = width != 0 && height != 0 && DrawPixels(stream, x, y, width, height);
    if (wiring.pictureObserver != nullptr) {
        wiring.pictureObserver({.name        = name.View(),
                                .x           = x,
                                .y           = y,
                                .width       = width,
                                .height      = height,
                                .headerBytes = static_cast<std::uint8_t>(headerBytes),
                                .pixelBytes  = stream.Offset() - headerBytes,
                                .ranOut      = ranOut},
                               wiring.pictureObserverContext);
    }
    stream.Close();
}

void SetPictureObserver(PictureObserver observer, void* context) {
    wiring.pictureObserver        = observer;
    wiring.pictureObserverContext = context;
}

}  // namespace ctecka
