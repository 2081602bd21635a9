#pragma once

#include <memory>
#include <string>

#include "runtime/host.h"

namespace ctecka {

struct Machine;

// The host of an interactive run, for the book in `bookDirectory`, serving `served`.
std::unique_ptr<Host> MakeWindowHost(Machine& served, const std::string& bookDirectory);

}  // namespace ctecka
