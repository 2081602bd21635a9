#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace ctecka {

// The host of an interactive run, for the book in `bookDirectory`.
std::unique_ptr<Host> MakeWindowHost(const std::string& bookDirectory);

}  // namespace ctecka
