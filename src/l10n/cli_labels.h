#pragma once

#include <CLI/CLI.hpp>

namespace ctecka {

// The words CLI11 writes into a help text of its own (the usage line, the headings, the help
// flag, the kinds of values) in the user's language. For a command before its options are
// added; each subcommand after it is added.
void TranslateCommandLine(CLI::App& app);

}  // namespace ctecka
