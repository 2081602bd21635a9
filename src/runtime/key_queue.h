#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ctecka {

struct Machine;

// What a host does with the keys it is given: it puts them into the machine's keyboard buffer
// as the PC BIOS would, for GetKey to take them off.

// A key with a character.
void PostCharacterKey(Machine& to, std::uint8_t code);
// A key without a character: 0, then its scan code.
void PostScanCodeKey(Machine& to, std::uint8_t scanCode);
// Ctrl-Break pressed (safe to call from another thread or a signal handler).
void NoteBreak(Machine& to);
// The window asked to close: the run ends as on Esc at the next file operation.
void NoteClose(Machine& to);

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
