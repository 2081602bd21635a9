#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

// The one function the window module exports: a new window host for the book folder given.
extern "C" ctecka::Host* CteckaMakeWindowHost(const char* bookDirectory);

namespace ctecka {

// The file name of the window module, looked for beside the program and in its library folder.
inline constexpr const char* kWindowModuleName = "ctecka-window.so";

// Loads the window module and makes its host. When the module cannot be loaded, says why on
// standard error and returns a host without a graphics mode, so the reader reports that as it
// does for a machine without a display.
std::unique_ptr<Host> LoadWindowHost(const std::string& bookDirectory);

}  // namespace ctecka
