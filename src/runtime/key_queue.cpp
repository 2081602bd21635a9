/*
 * Turns key events into bytes at the end of a machine's key queue, while break and close requests
 * go into flags of their own. Two constant tables supply the scan codes: one is searched by USB
 * usage, the other indexed by letter.
 */
#include "runtime/key_queue.h"

#include <array>

#include "runtime/ascii.h"
#include "runtime/machine.h"

namespace ctecka {
namespace {

constexpr std::array<PhysicalKey, 22> kKeysWithoutCharacter = {{
    {"f1", 58, 0x3B},   {"f2", 59, 0x3C},   {"f3", 60, 0x3D},    {"f4", 61, 0x3E},
    {"f5", 62, 0x3F},   {"f6", 63, 0x40},   {"f7", 64, 0x41},    {"f8", 65, 0x42},
    {"f9", 66, 0x43},   {"f10", 67, 0x44},  {"f11", 68, 0x85},   {"f12", 69, 0x86},
    {"ins", 73, 0x52},  {"home", 74, 0x47}, {"pgup", 75, 0x49},  {"del", 76, 0x53},
    {"end", 77, 0x4F},  {"pgdn", 78, 0x51}, {"right", 79, 0x4D}, {"left", 80, 0x4B},
    {"down", 81, 0x50}, {"up", 82, 0x48},
}};

// Must stay in order from a to z without gaps, as AltLetterScanCode uses the letter's distance
// from 'a' as the index.
constexpr std::array<PhysicalKey, 26> kLetterKeys = {{
    {"a", 4, 0x1E},  {"b", 5, 0x30},  {"c", 6, 0x2E},  {"d", 7, 0x20},  {"e", 8, 0x12},
    {"f", 9, 0x21},  {"g", 10, 0x22}, {"h", 11, 0x23}, {"i", 12, 0x17}, {"j", 13, 0x24},
    {"k", 14, 0x25}, {"l", 15, 0x26}, {"m", 16, 0x32}, {"n", 17, 0x31}, {"o", 18, 0x18},
    {"p", 19, 0x19}, {"q", 20, 0x10}, {"r", 21, 0x13}, {"s", 22, 0x1F}, {"t", 23, 0x14},
    {"u", 24, 0x16}, {"v", 25, 0x2F}, {"w", 26, 0x11}, {"x", 27, 0x2D}, {"y", 28, 0x15},
    {"z", 29, 0x2C},
}};

}  // namespace

void PostCharacterKey(Machine& to, std::uint8_t code) {
    to.KeyQueue.push_back(code);
}

// The 0 must go first: Right is queued as 0, 0x4D, and 0x4D alone would read as the character 'M'.
void PostScanCodeKey(Machine& to, std::uint8_t scanCode) {
    to.KeyQueue.push_back(0);
    to.KeyQueue.push_back(scanCode);
}

void NoteBreak(Machine& to) {
    to.BreakNoted.noted.store(true);
}

void NoteClose(Machine& to) {
    to.CloseNoted.noted.store(true);
}

std::span<const PhysicalKey> KeysWithoutCharacter() {
    return kKeysWithoutCharacter;
}
std::span<const PhysicalKey> LetterKeys() {
    return kLetterKeys;
}

// Letters are not searched: usage 79 gives 0x4D, but usage 4, the A key, gives nullopt.
std::optional<std::uint8_t> ScanCodeForUsbUsage(std::uint16_t usage) {
    for (const auto& key : kKeysWithoutCharacter) {
        if (key.usbUsage == usage) return key.scanCode;
    }
    return std::nullopt;
}

// For 'C', lowered to 'c', the index is 2 and the result 0x2E; the range check keeps other
// characters from indexing outside the table.
std::optional<std::uint8_t> AltLetterScanCode(char letter) {
    letter = AsciiLower(letter);
    if (letter < 'a' || letter > 'z') return std::nullopt;
    return kLetterKeys[static_cast<std::size_t>(letter - 'a')].scanCode;
}

}  // namespace ctecka
