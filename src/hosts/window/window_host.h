#pragma once

#include <memory>
#include <string>

#include "hosts/window/window_module.h"
#include "runtime/host.h"

namespace ctecka {

struct Machine;
struct Wiring;

// The host of an interactive run, for the book in `bookDirectory`, serving `served`.
// A book in a file dropped on the window is opened through `setup.bookFiles`, the pages are
// searched through `setup.bookPages`.
std::unique_ptr<Host> MakeWindowHost(Machine& served, Wiring& wired,
                                     const std::string& bookDirectory, WindowHostSetup setup);

}  // namespace ctecka
