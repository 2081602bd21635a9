#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/host.h"

namespace ctecka {

struct Machine;
struct Wiring;

// What the program and the window module agree on: this table, the Host interface and the
// layouts of Machine and Wiring. Raised whenever any of them changes; a module of another version
// is refused.
inline constexpr std::uint32_t kWindowModuleInterface = 7;

// The program's way to a book in a file dropped on the window (an archive, a disk image): it
// opens the book and keeps it for the next run; false when the file holds no book it can read.
// The host passes the path it then returns from TakeNextBook unchanged.
struct BookFileOpener {
    bool (*open)(void* context, const char* path) = nullptr;
    void* context                                 = nullptr;
};

// The table the module's one entry point returns.
struct WindowModuleTable {
    std::uint32_t interfaceVersion;
    // A new window host for the book folder given: it shows `served`'s picture memory
    // through its colour registers and posts the keys it is given into `served`'s key
    // queue; `wired` is what `served` is connected to. The caller owns the host.
    Host* (*makeHost)(Machine& served, Wiring& wired, const char* bookDirectory,
                      BookFileOpener bookFiles);
};

// The file name of the window module, looked for beside the program and in its library folder,
// and the name of its entry point.
inline constexpr const char* kWindowModuleName  = "ctecka-window.so";
inline constexpr const char* kWindowModuleEntry = "CteckaWindowModule";

// The window host, which loads the window module when the reader first waits (the first pause
// of the start-up). When the module cannot be loaded, it says why on standard error then; when
// the module speaks another interface version, it says so once the run has ended. Either way
// the reader then runs without a graphics mode, and reports it as for a machine without a
// display.
std::unique_ptr<Host> LoadWindowHost(Machine& served, Wiring& wired,
                                     const std::string& bookDirectory,
                                     BookFileOpener bookFiles = {});

}  // namespace ctecka

// The one symbol the window module exports.
extern "C" const ctecka::WindowModuleTable* CteckaWindowModule();
