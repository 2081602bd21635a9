#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace ctecka::kit {

// One subcommand of ctecka-kit. `setup` adds its options to `command` and returns the action
// that runs it once the command line has been parsed; the action returns the exit code.
struct KitCommand {
    std::string name;
    std::string summary;
    std::function<std::function<int()>(CLI::App& command)> setup;
};

std::vector<KitCommand>& KitCommands();

// Registers a subcommand from a static object in the command's own source file:
//   const KitCommandRegistration kFont{{"font", "Builds FONTY.OBR ...", SetUpFont}};
struct KitCommandRegistration {
    explicit KitCommandRegistration(KitCommand command) {
        KitCommands().push_back(std::move(command));
    }
};

}  // namespace ctecka::kit
