#pragma once

#include <cstdint>

namespace ctecka {

// Waits the given time without reading the keyboard.
void Pause(std::uint16_t milliseconds);

}  // namespace ctecka
