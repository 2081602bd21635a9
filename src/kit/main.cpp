#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "kit/kit_command.h"
#include "l10n/cli_labels.h"
#include "l10n/localisation.h"
#include "l10n/translate.h"
#include "runtime/exit_codes.h"
#include "runtime/machine.h"
#include "version/version.h"

namespace ctecka::kit {

namespace {

// Whatever a subcommand wrote to standard output reaches it only when the output is flushed and
// closed: a full disk or a closed pipe shows there. Returns the exit code to end with.
int FinishOutput(int code) {
    std::cout.flush();
    const bool written = std::cout.good() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    const int error    = errno;
    const bool closed  = std::fclose(stdout) == 0;
    if (written && closed) return code;
    std::cerr << "ctecka-kit: " << Translated("cannot write the output: ")
              << std::strerror(written ? errno : error) << "\n";
    return kOutputError;
}

// The number of single-character edits that turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0]               = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// When the first argument is no option and no subcommand, a message that names the nearest
// subcommand; empty otherwise.
std::string UnknownSubcommand(int argc, char** argv, std::span<const KitCommand> commands) {
    if (argc < 2 || argv[1][0] == '-' || commands.empty()) return {};
    const std::string_view given = argv[1];
    const KitCommand* nearest    = &commands.front();
    for (const KitCommand& command : commands) {
        if (command.name == given) return {};
        if (EditDistance(given, command.name) < EditDistance(given, nearest->name)) {
            nearest = &command;
        }
    }
    std::string names;
    for (const KitCommand& command : commands) {
        names += (names.empty() ? "" : ", ") + std::string(command.name);
    }
    const std::string quoted = "\"" + std::string(given) + "\"";
    std::string message =
        "ctecka-kit: " + Filled(Translated("%s is no subcommand"), quoted.c_str());
    if (EditDistance(given, nearest->name) <= std::max<std::size_t>(2, given.size() / 3)) {
        message += Filled(Translated("; did you mean \"%s\"?"), nearest->name);
    }
    return message + "\n" +
           Filled(Translated("The subcommands: %s. Run with --help for more information."),
                  names.c_str()) +
           "\n";
}

}  // namespace

}  // namespace ctecka::kit

int main(int argc, char** argv) {
    using namespace ctecka::kit;
    using ctecka::Translated;
    ctecka::StartLocalisation();
    CLI::App app{Translated("ctecka-kit: tools for making and keeping books of the ctecka reader"),
                 "ctecka-kit"};
    ctecka::TranslateCommandLine(app);
    app.set_version_flag("--version", std::string("ctecka-kit ") + ctecka::kVersion,
                         Translated("Display program version information and exit"));
    app.require_subcommand(1);

    const std::span<const KitCommand> commands = KitCommands();
    std::map<CLI::App*, std::function<int()>> actions;
    for (const auto& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name, Translated(command.summary));
        ctecka::TranslateCommandLine(*sub);
        actions[sub] = command.setup(*sub);
    }
    if (const std::string unknown = UnknownSubcommand(argc, argv, commands); !unknown.empty()) {
        std::cerr << unknown;
        return ctecka::kUsageError;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version write to standard output, which may fail as any output.
        const int code = app.exit(e);
        return code == 0 ? FinishOutput(0) : ctecka::kUsageError;
    }
    // The core's file reading reports a read error through the host, as the reader does.
    ctecka::HeadlessHost host(ctecka::machine, {}, {});
    ctecka::wiring.host = &host;
    for (auto& [sub, action] : actions) {
        if (sub->parsed()) return FinishOutput(action());
    }
    return ctecka::kUsageError;
}
