#pragma once

#include <cstdint>
#include <string>

#include "support/book_fixture.h"

namespace ctecka::testing {

// A book test whose font marks each glyph by one opaque pixel at its cell's top-left corner,
// coloured with the code itself, so that the character drawn in any cell can be read back.
class PageTest : public BookTest {
  protected:
    PageTest();

    // The code whose glyph was drawn in the cell (column, row), or 0 when none was.
    static std::uint8_t CharacterAt(int column, int row);
    // The characters of one row, from column 0 up to the first empty cell.
    static std::string RowText(int row);
    // Writes FONTY.OBR holding the marking font, for runs that load the font themselves.
    void WriteMarkerFont();
    // Writes the page and shows it.
    void Show(const std::string& contents, const std::string& name = "TEXTY/P");
};

}  // namespace ctecka::testing
