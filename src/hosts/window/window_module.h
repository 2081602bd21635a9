#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "modules/module_layout.h"
#include "runtime/host.h"
#include "runtime/machine.h"

namespace ctecka {

// What the program and the window module agree on: this table, the methods of Host and the
// members of the types that cross. Raised whenever any of them changes; a module of another
// version is refused. The sizes and alignments of those types (kWindowModuleTypes) and the
// compiler are compared as well, so only a change that keeps every size needs the raise to be
// caught.
inline constexpr std::uint32_t kWindowModuleInterface = 10;

// The program's way to a book in a file dropped on the window (an archive, a disk image): it
// opens the book and keeps it for the next run; false when the file holds no book it can read.
// The host passes the path it then returns from TakeNextBook unchanged.
struct BookFileOpener {
    bool (*open)(void* context, const char* path) = nullptr;
    void* context                                 = nullptr;
};

// Told of one page by BookPages::search: the target of a link that shows it, `size` bytes of
// code page 852.
using FoundPage = void (*)(void* list, const char* target, std::size_t size);
// Given a text by BookPages::shownText: `size` bytes of UTF-8.
using TakeText = void (*)(void* taker, const char* text, std::size_t size);

// The program's ways into the pages of the book being read, which the module cannot take:
// they need the reader's own code (reader/page_search.h), and the module has none.
struct BookPages {
    // Calls `found` with each page whose text answers `query` (UTF-8), in link order from the
    // start page; the machine being read is as it was afterwards. Called at a wait for a key.
    void (*search)(void* context, const char* query, FoundPage found, void* list) = nullptr;
    // Whether a link to `target` (`size` bytes) would show a page: a file by that name opens.
    bool (*opens)(void* context, const char* target, std::size_t size) = nullptr;
    // Calls `take` with the text of the page shown, as drawn (reader/page_search.h
    // ShownPageText) in UTF-8; the machine being read is as it was. Called at a wait for a key.
    void (*shownText)(void* context, TakeText take, void* taker) = nullptr;
    void* context                                                = nullptr;
};

// What the program hands a window host besides the machine and the book.
struct WindowHostSetup {
    BookFileOpener bookFiles;
    BookPages bookPages;
    // The book opens on the page it was left on (neither --page nor --from-start was given).
    bool resume = false;
};

// The table the module's one entry point returns.
struct WindowModuleTable {
    ModuleHeader header;
    // A new window host for the book folder given: it shows `served`'s picture memory
    // through its colour registers and posts the keys it is given into `served`'s key
    // queue; `wired` is what `served` is connected to. The caller owns the host.
    Host* (*makeHost)(Machine& served, Wiring& wired, const char* bookDirectory,
                      WindowHostSetup setup);
};

// The file name of the window module, looked for beside the program and in its library folder,
// and the name of its entry point.
inline constexpr const char* kWindowModuleName  = "ctecka-window.so";
inline constexpr const char* kWindowModuleEntry = "CteckaWindowModule";

// The types whose layout the program and the window module must agree on: those the table
// passes and those a host reads in the machine it serves.
inline constexpr TypeLayout kWindowModuleTypes[] = {
    TypeLayoutOf<WindowModuleTable>("WindowModuleTable"),
    TypeLayoutOf<BookFileOpener>("BookFileOpener"),
    TypeLayoutOf<BookPages>("BookPages"),
    TypeLayoutOf<WindowHostSetup>("WindowHostSetup"),
    TypeLayoutOf<Host>("Host"),
    TypeLayoutOf<Machine>("Machine"),
    TypeLayoutOf<Wiring>("Wiring"),
    TypeLayoutOf<LiveBook>("LiveBook"),
    TypeLayoutOf<BookFolder>("BookFolder"),
    TypeLayoutOf<std::string>("std::string"),
    TypeLayoutOf<std::string_view>("std::string_view"),
};
inline constexpr ModuleHeader kWindowModuleHeader{kWindowModuleInterface,
                                                  LayoutOfModule(kWindowModuleTypes)};

// The window host, which loads the window module when the reader first waits (the first pause
// of the start-up). When the module cannot be loaded, it says why on standard error then; when
// the module speaks another interface version or was built for another layout, it says so once
// the run has ended. Either way the reader then runs without a graphics mode, and reports it as
// for a machine without a display.
std::unique_ptr<Host> LoadWindowHost(Machine& served, Wiring& wired,
                                     const std::string& bookDirectory, WindowHostSetup setup = {});

}  // namespace ctecka

// The one symbol the window module exports: its WindowModuleTable, which starts with the
// header.
extern "C" const ctecka::ModuleHeader* CteckaWindowModule();
