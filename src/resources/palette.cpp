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

void Notify(const PaletteEvent& event) {
    wiring.paletteObserver(event, wiring.paletteObserverContext);
}

void SkipByteAfterCr(TextStream& stream) {
    if (wiring.paletteObserver == nullptr) {
        stream.ReadChar();
        return;
    }
    const std::uint64_t offset = stream.Offset();
    const std::uint8_t code    = stream.ReadChar();
    Notify({.kind    = PaletteEvent::Kind::Skipped,
            .offset  = offset,
            .code    = code,
            .pastEnd = stream.Offset() == offset});
}

// For the observer: whether the number just read met the end of the data before it held a
// byte (only the end value completes an empty number that way).
bool NumberMetTheEnd() {
    return wiring.paletteObserver != nullptr && machine.PaletteReading.numberText.Empty() &&
           machine.PaletteReading.lastByte == TextStream::kEndOfFile;
}

}  // namespace

std::uint8_t ReadPaletteNumber(TextStream& stream, bool third) {
    // After a CR the next byte is skipped, whatever it is: the LF of a CR LF line end.
    if (machine.PaletteReading.lastByte == kCr) SkipByteAfterCr(stream);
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
        auto& entry  = machine.Palette[static_cast<std::size_t>(i)];
        entry.red    = ReadPaletteNumber(stream, false);
        bool pastEnd = NumberMetTheEnd();
        entry.green  = ReadPaletteNumber(stream, false);
        pastEnd      = NumberMetTheEnd() && pastEnd;
        entry.blue   = ReadPaletteNumber(stream, true);
        pastEnd      = NumberMetTheEnd() && pastEnd;
        if (wiring.paletteObserver != nullptr) {
            Notify({.kind    = PaletteEvent::Kind::Stored,
                    .index   = static_cast<std::uint8_t>(i),
                    .entry   = entry,
                    .pastEnd = pastEnd});
        }
    }
}

void ProgramPalette() {
    for (std::size_t i = 0; i < machine.Palette.size(); ++i) {
        const PaletteEntry& entry = machine.Palette[i];
        SetDacRegister(static_cast<std::uint8_t>(i), ScaleComponent(entry.red),
                       ScaleComponent(entry.green), ScaleComponent(entry.blue));
    }
}

void SetPaletteObserver(PaletteObserver observer, void* context) {
    wiring.paletteObserver        = observer;
    wiring.paletteObserverContext = context;
}

}  // namespace ctecka
