#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>

namespace ctecka {

// Bytes waiting for `GetKey`, oldest first, as the BIOS keyboard buffer would hold them.
extern std::deque<std::uint8_t> KeyQueue;
// Set when Ctrl-Break has been pressed; acted on by the next `GetKey` or console line.
extern std::atomic<bool> BreakNoted;

// A key with a character.
void PostCharacterKey(std::uint8_t code);
// A key without a character: 0, then its scan code.
void PostScanCodeKey(std::uint8_t scanCode);
// Ctrl-Break pressed (safe to call from a signal handler).
void NoteBreak();

// Waits for and returns the next byte of the keyboard.
std::uint8_t GetKey();

// If a break has been noted: drops the queued keys, writes "^C" and a line end, ends with 255.
void ActOnNotedBreak();

void ResetKeyboard();

// A physical key without a character: its name in key scripts, its USB HID usage (the value
// SDL calls its scancode) and the PC BIOS scan code it delivers after the 0.
struct PhysicalKey {
    std::string_view name;
    std::uint16_t usbUsage;
    std::uint8_t scanCode;
};

// Function, cursor and editing keys.
std::span<const PhysicalKey> KeysWithoutCharacter();
// The letter keys a to z, whose scan codes Alt+letter delivers.
std::span<const PhysicalKey> LetterKeys();

std::optional<std::uint8_t> ScanCodeForUsbUsage(std::uint16_t usage);
std::optional<std::uint8_t> AltLetterScanCode(char letter);

}  // namespace ctecka
