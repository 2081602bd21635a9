#include "pages/page.h"

#include <array>
#include <string>

#include "display/font.h"
#include "display/screen.h"
#include "resources/picture.h"
#include "runtime/book_layout.h"
#include "runtime/parse_integer.h"
#include "runtime/text_stream.h"

namespace ctecka {

namespace {

constexpr std::uint8_t kCr        = 13;
constexpr std::uint8_t kLf        = 10;
constexpr std::uint8_t kDirective = '#';

// Where the next character goes. The row only grows (and wraps after 255).
struct Cursor {
    std::uint8_t column = 0;
    std::uint8_t row    = 0;
};

void Notify(PageEvent event, const Cursor& cursor) {
    event.column = cursor.column;
    event.row    = cursor.row;
    wiring.pageObserver(event, wiring.pageObserverContext);
}

// One byte of the page and where it came from, for the observer.
struct PageByte {
    std::uint8_t value   = 0;
    std::uint64_t offset = 0;
    bool pastEnd         = false;  // the end of the file: ReadChar gave 26 without moving
};

PageByte ReadPageByte(TextStream& page) {
    PageByte byte;
    byte.offset  = page.Offset();
    byte.value   = page.ReadChar();
    byte.pastEnd = page.Offset() == byte.offset;
    return byte;
}

[[noreturn]] void FailPageOpen(const BoundedString& name) {
    FailInGraphicsMode("CHYBA! Textovy soubor " + std::string(name.View()) + " nelze otevrit!");
}

// Sets every pixel of the screen to colour 0. Column by column or in one run over the 64000
// bytes that the screen is shown from, the screen ends up the same; the run is quicker.
void ClearScreen() {
    FillPixels(0, 0, kVisibleBytes, 0);
}

void NextRow(Cursor& cursor) {
    ++cursor.row;
    cursor.column = 0;
}

void DrawCharacter(Cursor& cursor, const PageByte& c) {
    if (wiring.pageObserver != nullptr) {
        Notify({.kind    = PageEvent::Kind::Character,
                .offset  = c.offset,
                .code    = c.value,
                .pastEnd = c.pastEnd},
               cursor);
    }
    DrawGlyph(c.value, static_cast<std::uint16_t>(cursor.column * kCellWidth),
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

void NotifyCutOff(std::uint64_t start, std::uint8_t letter, const Cursor& cursor) {
    if (wiring.pageObserver == nullptr) return;
    Notify({.kind = PageEvent::Kind::CutOff, .offset = start, .code = letter}, cursor);
}

void ReadLinkDirective(TextStream& page, std::uint64_t start, const Cursor& cursor) {
    const std::uint8_t k = page.ReadChar();
    const ParsedInteger number =
        ParseInteger(std::string_view(reinterpret_cast<const char*>(&k), 1));
    if (!number.ok) {
        // k is consumed; what follows is read as page content
        if (wiring.pageObserver != nullptr) {
            Notify({.kind = PageEvent::Kind::LinkWithoutDigit, .offset = start, .code = k}, cursor);
        }
        return;
    }
    LinkSlot& slot             = machine.LinkTable[static_cast<std::size_t>(number.value)];
    const DirectiveText target = ReadDirectiveText(page);
    if (!target.finished) return NotifyCutOff(start, 't', cursor);
    slot.defined = 1;
    slot.target  = target.text;
    if (wiring.pageObserver != nullptr) {
        Notify({.kind   = PageEvent::Kind::Link,
                .offset = start,
                .code   = static_cast<std::uint8_t>(number.value),
                .text   = slot.target.View()},
               cursor);
    }
}

void ReadPictureDirective(TextStream& page, std::uint64_t start, const Cursor& cursor) {
    const DirectiveText name = ReadDirectiveText(page);
    if (!name.finished) return NotifyCutOff(start, 'o', cursor);
    const DirectiveText xText = ReadDirectiveText(page);
    if (!xText.finished) return NotifyCutOff(start, 'o', cursor);
    const DirectiveText yText = ReadDirectiveText(page);
    if (!yText.finished) return NotifyCutOff(start, 'o', cursor);
    const std::uint16_t x = ParseCoordinate(xText.text);
    const std::uint16_t y = ParseCoordinate(yText.text);
    if (wiring.pageObserver != nullptr) {
        Notify({.kind   = PageEvent::Kind::Picture,
                .offset = start,
                .text   = name.text.View(),
                .x      = x,
                .y      = y},
               cursor);
    }
    DrawPicture(Join(book::kPicturePrefix, name.text), x, y);
}

void ReadDirective(TextStream& page, Cursor& cursor, const PageByte& hash) {
    const PageByte d = ReadPageByte(page);
    switch (d.value) {
        case 'e':
            if (wiring.pageObserver != nullptr) {
                Notify({.kind = PageEvent::Kind::LineEnd, .offset = hash.offset}, cursor);
            }
            NextRow(cursor);
            break;
        case 't':
            ReadLinkDirective(page, hash.offset, cursor);
            break;
        case 'o':
            ReadPictureDirective(page, hash.offset, cursor);
            break;
        default:
            DrawCharacter(cursor, hash);
            if (cursor.column == kPageColumns) NextRow(cursor);
            DrawCharacter(cursor, d);
            break;
    }
}

void RenderPage(TextStream& page) {
    Cursor cursor;
    do {
        PageByte c = ReadPageByte(page);
        // At most one CR and one LF after it are skipped, with no end test in between.
        if (c.value == kCr) c = ReadPageByte(page);
        if (c.value == kLf) c = ReadPageByte(page);
        if (c.value == kDirective) {
            ReadDirective(page, cursor, c);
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
    for (LinkSlot& slot : machine.LinkTable) slot.defined = 0;
    ClearScreen();
    RenderPage(page);
    page.Close();
}

void SetPageObserver(PageObserver observer, void* context) {
    wiring.pageObserver        = observer;
    wiring.pageObserverContext = context;
}

}  // namespace ctecka
