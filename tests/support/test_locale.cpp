/*
 * Puts either a child program or the test process itself into a chosen locale. Both ways first ask
 * whether the system has the locale and otherwise have localedef build it into a shared test
 * folder, which LOCPATH then names. For a child, the settings become arguments of env; for this
 * process, they are applied with setenv and setlocale.
 */
#include "support/test_locale.h"

#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "l10n/translate.h"
#include "support/run_process.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

bool Installed(const std::string& locale) {
    const locale_t made = newlocale(LC_ALL_MASK, locale.c_str(), nullptr);
    if (made == nullptr) return false;
    freelocale(made);
    return true;
}

// The folder for LOCPATH that holds `locale` (language_COUNTRY.UTF-8), made by localedef
// unless an earlier test made it. Tests side by side each make their own copy and rename it
// into place; the first wins.
fs::path MadeLocaleFolder(const std::string& locale) {
    const fs::path folder = CTECKA_TEST_LOCALES;
    const fs::path made   = folder / locale;
    if (fs::exists(made / "LC_MESSAGES")) return folder;
    fs::create_directories(folder);
    const fs::path partial   = folder / (locale + ".making." + std::to_string(getpid()));
    // "cs_CZ.UTF-8" gives the source name "cs_CZ"; the character set goes to localedef separately
    // with -f.
    const std::string source = locale.substr(0, locale.find('.'));
    const ProcessResult result =
        RunProcess({"/usr/bin/localedef", "-i", source, "-f", "UTF-8", partial.string()});
    // The folder decides, not exitCode, because localedef can exit non-zero for mere warnings and
    // still write the locale.
    if (!fs::exists(partial / "LC_MESSAGES")) {
        throw std::runtime_error("localedef cannot make " + locale +
                                 " (the locales package): " + result.standardError);
    }
    std::error_code error;
    // Renaming onto another test's finished, non-empty folder fails, and the error is ignored
    // because that copy serves as well. The next line then deletes the losing copy; after a
    // successful rename it finds nothing to delete.
    fs::rename(partial, made, error);
    fs::remove_all(partial, error);
    return folder;
}

std::optional<std::string> LocalePath(const std::string& locale) {
    if (locale == "C" || Installed(locale)) return std::nullopt;
    return MadeLocaleFolder(locale).string();
}

}  // namespace

std::map<std::string, std::optional<std::string>> LocaleEnvironment(const std::string& locale) {
    return {{"LANG", locale},
            {"LC_ALL", std::nullopt},
            {"LC_MESSAGES", std::nullopt},
            {"LANGUAGE", std::nullopt},
            {"LOCPATH", LocalePath(locale)}};
}

std::vector<std::string> InLocale(const std::string& locale, std::vector<std::string> argv) {
    std::vector<std::string> command{"/usr/bin/env"};
    // env stops reading options at the first assignment, so every -u must come before them. The
    // map yields LANG first, hence the separate list: for "C" the command is env -u LANGUAGE -u
    // LC_ALL -u LC_MESSAGES -u LOCPATH LANG=C and then argv.
    std::vector<std::string> assignments;
    for (const auto& [name, value] : LocaleEnvironment(locale)) {
        if (value) {
            assignments.push_back(name + "=" + *value);
        } else {
            command.insert(command.end(), {"-u", name});
        }
    }
    command.insert(command.end(), assignments.begin(), assignments.end());
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

MessagesInLocale::MessagesInLocale(const std::string& locale) {
    // LOCPATH has to be set before setlocale below, which looks there for the locale.
    if (const auto path = LocalePath(locale)) setenv("LOCPATH", path->c_str(), 1);
    bindtextdomain(kTextDomain, CTECKA_TRANSLATIONS);
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    // gettext prefers LANGUAGE to the locale of LC_MESSAGES, so a value inherited from the user's
    // session could choose another translation.
    unsetenv("LANGUAGE");
    if (setlocale(LC_MESSAGES, locale.c_str()) == nullptr) {
        throw std::runtime_error("the locale " + locale + " cannot be set");
    }
}

MessagesInLocale::~MessagesInLocale() {
    setlocale(LC_MESSAGES, "C");
}

}  // namespace ctecka::testing
