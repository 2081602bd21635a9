/*
 * Makes text on the screen readable to tests. The constructor fills the font atlas with one marker
 * pixel per glyph, coloured with the character code; once a page is drawn, CharacterAt finds the
 * marker in the frame and so recovers the character.
 */
#include "support/page_fixture.h"

#include "display/font.h"
#include "display/screen.h"
#include "pages/page.h"
#include "runtime/machine.h"

namespace ctecka::testing {

PageTest::PageTest() {
    machine.CurrentVideoMode = VideoMode::Graphics;
    // Code 0 is left out because a 0 pixel means an empty cell.
    for (int code = 1; code < 256; ++code) {
        if (const auto cell = FindGlyphCell(static_cast<std::uint8_t>(code))) {
            machine.FontAtlas[cell->column][cell->row] = static_cast<std::uint8_t>(code);
        }
    }
}

std::uint8_t PageTest::CharacterAt(int column, int row) {
    // A glyph may sit up to 3 pixels down in its cell. A pixel counts when its code's own offset
    // matches the line it was found on: column 5, row 2, offset 3 is read at (40, 31).
    for (int offset = 0; offset <= 3; ++offset) {
        const auto x            = static_cast<std::uint16_t>(column * 8);
        const auto y            = static_cast<std::uint16_t>(row * 14 + offset);
        const std::uint8_t code = machine.FrameWindow[PixelOffset(x, y)];
        const auto cell         = FindGlyphCell(code);
        if (code != 0 && cell && cell->offset == offset) return code;
    }
    return 0;
}

std::string PageTest::RowText(int row) {
    std::string text;
    for (int column = 0; column < 39; ++column) {
        const std::uint8_t c = CharacterAt(column, row);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

void PageTest::WriteMarkerFont() {
    std::string file(4, '\0');
    for (std::size_t r = 0; r < kAtlasRows; ++r) {
        for (std::size_t c = 0; c < kAtlasColumns; ++c) {
            // The file runs row by row, though the atlas is indexed by column first.
            file.push_back(static_cast<char>(machine.FontAtlas[c][r]));
        }
    }
    WriteFile("FONTY.OBR", file);
}

void PageTest::Show(const std::string& contents, const std::string& name) {
    WriteFile(name, contents);
    // The disk path uses "/", the reader's names a backslash: TEXTY/P is shown as TEXTY\P.
    std::string dosName = name;
    for (char& c : dosName) {
        if (c == '/') c = '\\';
    }
    ShowPage(dosName);
}

}  // namespace ctecka::testing
