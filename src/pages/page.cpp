#include "pages/page.h"

#include <string>

#include "display/font.h"
#include "display/screen.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/parse_integer.h"
#include "platform/text_stream.h"
#include "platform/video_memory.h"
#include "resources/picture.h"

namespace ctecka {

std::array<LinkSlot, 10> LinkTable{};

namespace {

constexpr std::uint8_t kCr        = 13;
constexpr std::uint8_t kLf        = 10;
constexpr std::uint8_t kDirective = '#';

// Where the next character goes. The row only grows (and wraps after 255).
struct Cursor {
    std::uint8_t column = 0;
    std::uint8_t row    = 0;
};

[[noreturn]] void FailPageOpen(const BoundedString& name) {
    EnterTextMode();
    ConsoleWriteLine("");
    ConsoleWriteLine("CHYBA! Textovy soubor " + std::string(name.View()) + " nelze otevrit!");
    ExitProgram(1);
}

// Column by column from the left edge, each column top to bottom.
void ClearScreen() {
    for (std::uint16_t x = 0; x < kScreenWidth; ++x) {
        for (std::uint16_t y = 0; y < kScreenHeight; ++y) PutPixel(x, y, 0);
    }
}

void NextRow(Cursor& cursor) {
    ++cursor.row;
    cursor.column = 0;
}

void DrawCharacter(Cursor& cursor, std::uint8_t c) {
    DrawGlyph(c, static_cast<std::uint16_t>(cursor.column * kCellWidth),
              static_cast<std::uint16_t>(cursor.row * kCellHeight));
    ++cursor.column;
}

// The bytes up to the next "#", which is consumed. A text cut off by the physical end of the
// file is marked unfinished: its directive takes no effect.
struct DirectiveText {
    BoundedString text;
    bool finished = false;
};

DirectiveText ReadDirectiveText(TextStream& page) {
    DirectiveText result;
    while (!page.AtPhysicalEnd()) {
        const std::uint8_t b = page.ReadChar();
        if (b == kDirective) {
            result.finished = true;
            break;
        }
        result.text.Append(static_cast<char>(b));
    }
    return result;
}

std::uint16_t ParseCoordinate(const BoundedString& text) {
    // A negative number arrives as its two's-complement pattern: -1 is 65535.
    return static_cast<std::uint16_t>(ParseInteger(text.View()).value & 0xFFFF);
}

void ReadLinkDirective(TextStream& page) {
    const std::uint8_t k = page.ReadChar();
    const ParsedInteger number =
        ParseInteger(std::string_view(reinterpret_cast<const char*>(&k), 1));
    if (!number.ok) return;  // k is consumed; what follows is read as page content
    LinkSlot& slot             = LinkTable[static_cast<std::size_t>(number.value)];
    const DirectiveText target = ReadDirectiveText(page);
    if (!target.finished) return;
    slot.defined = 1;
    slot.target  = target.text;
}

void ReadPictureDirective(TextStream& page) {
    const DirectiveText name = ReadDirectiveText(page);
    if (!name.finished) return;
    const DirectiveText xText = ReadDirectiveText(page);
    if (!xText.finished) return;
    const DirectiveText yText = ReadDirectiveText(page);
    if (!yText.finished) return;
    DrawPicture(Join("OBRAZKY\\", name.text), ParseCoordinate(xText.text),
                ParseCoordinate(yText.text));
}

void ReadDirective(TextStream& page, Cursor& cursor) {
    const std::uint8_t d = page.ReadChar();
    switch (d) {
        case 'e':
            NextRow(cursor);
            break;
        case 't':
            ReadLinkDirective(page);
            break;
        case 'o':
            ReadPictureDirective(page);
            break;
        default:
            DrawCharacter(cursor, kDirective);
            if (cursor.column == kPageColumns) NextRow(cursor);
            DrawCharacter(cursor, d);
            break;
    }
}

void RenderPage(TextStream& page) {
    Cursor cursor;
    do {
        std::uint8_t c = page.ReadChar();
        // At most one CR and one LF after it are skipped, with no end test in between.
        if (c == kCr) c = page.ReadChar();
        if (c == kLf) c = page.ReadChar();
        if (c == kDirective) {
            ReadDirective(page, cursor);
        } else {
            DrawCharacter(cursor, c);
        }
        if (cursor.column == kPageColumns) NextRow(cursor);
    } while (!page.AtEnd());
}

}  // namespace

void ShowPage(const BoundedString& name) {
    TextStream page;
    if (!page.Open(name)) FailPageOpen(name);
    for (LinkSlot& slot : LinkTable) slot.defined = 0;
    ClearScreen();
    RenderPage(page);
    page.Close();
}

void ResetLinkTable() {
    LinkTable.fill(LinkSlot{});
}

}  // namespace ctecka
