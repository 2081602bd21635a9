#include "resources/palette.h"

#include "display/screen.h"
#include "runtime/parse_integer.h"
#include "runtime/text_stream.h"

namespace ctecka {

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

// Whether byte b, read just before the stream stands where it does now, completes a number.
bool CompletesNumber(TextStream& stream, std::uint8_t b, bool third) {
    // A byte after which the data ends is a separator only if it is the end value itself.
    if (stream.AtEnd()) return b == TextStream::kEndOfFile;
    if (third) return b == kCr || b == kLf;
    return b == ' ';
}

}  // namespace

std::uint8_t ReadPaletteNumber(TextStream& stream, bool third) {
    // After a CR the next byte is skipped, whatever it is: the LF of a CR LF line end.
    if (machine.PaletteReading.lastByte == kCr) stream.ReadChar();
    machine.PaletteReading.numberText.Clear();
    for (;;) {
        const std::uint8_t b            = stream.ReadChar();
        machine.PaletteReading.lastByte = b;
        if (CompletesNumber(stream, b, third)) break;
        machine.PaletteReading.numberText.Append(static_cast<char>(b));
    }
    const ParsedInteger number = ParseInteger(machine.PaletteReading.numberText.View());
    return number.ok ? static_cast<std::uint8_t>(number.value & 0xFF) : std::uint8_t{0};
}

void LoadPaletteRange(TextStream& stream, int first, int last) {
    for (int i = first; i <= last; ++i) {
        auto& entry = machine.Palette[static_cast<std::size_t>(i)];
        entry.red   = ReadPaletteNumber(stream, false);
        entry.green = ReadPaletteNumber(stream, false);
        entry.blue  = ReadPaletteNumber(stream, true);
    }
}

void ProgramPalette() {
    for (std::size_t i = 0; i < machine.Palette.size(); ++i) {
        const PaletteEntry& entry = machine.Palette[i];
        SetDacRegister(static_cast<std::uint8_t>(i), ScaleComponent(entry.red),
                       ScaleComponent(entry.green), ScaleComponent(entry.blue));
    }
}

}  // namespace ctecka
