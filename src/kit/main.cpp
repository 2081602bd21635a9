#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include "app/command_line.h"
#include "hosts/headless/headless_host.h"
#include "kit/kit_command.h"
#include "runtime/machine.h"

namespace ctecka::kit {

std::vector<KitCommand>& KitCommands() {
    static std::vector<KitCommand> commands;
    return commands;
}

namespace {

// Exit code when the output cannot be written.
constexpr int kOutputError = 74;

// Whatever a subcommand wrote to standard output reaches it only when the output is flushed and
// closed: a full disk or a closed pipe shows there. Returns the exit code to end with.
int FinishOutput(int code) {
    std::cout.flush();
    const bool written = std::cout.good() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    const int error    = errno;
    const bool closed  = std::fclose(stdout) == 0;
    if (written && closed) return code;
    std::cerr << "ctecka-kit: cannot write the output: " << std::strerror(written ? errno : error)
              << "\n";
    return kOutputError;
}

}  // namespace

}  // namespace ctecka::kit

int main(int argc, char** argv) {
    using namespace ctecka::kit;
    CLI::App app{"ctecka-kit: tools for making and keeping books of the ctecka reader",
                 "ctecka-kit"};
    app.set_version_flag("--version", std::string("ctecka-kit ") + ctecka::kVersion);
    app.require_subcommand(1);

    auto& commands = KitCommands();
    std::sort(commands.begin(), commands.end(),
              [](const KitCommand& a, const KitCommand& b) { return a.name < b.name; });
    std::map<CLI::App*, std::function<int()>> actions;
    for (const auto& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        actions[sub]  = command.setup(*sub);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : ctecka::kUsageError;
    }
    // The core's file reading reports a read error through the host, as the reader does.
    ctecka::HeadlessHost host(ctecka::machine, {}, {});
    ctecka::machine.ActiveHost = &host;
    for (auto& [sub, action] : actions) {
        if (sub->parsed()) return FinishOutput(action());
    }
    return ctecka::kUsageError;
}
