#include "l10n/localisation.h"

#include <libintl.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <filesystem>
#include <string>
#include <system_error>

#include "l10n/translate.h"

namespace ctecka {
namespace {

std::filesystem::path TranslationsFolder() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return CTECKA_LOCALE_DIR;
    const std::filesystem::path programDir =
        std::filesystem::path(std::string(self, static_cast<std::size_t>(length))).parent_path();
    std::error_code error;
    if (std::filesystem::is_directory(programDir / "locale", error)) return programDir / "locale";
    return (programDir / CTECKA_LOCALE_DIR_FROM_BIN).lexically_normal();
}

}  // namespace

void StartLocalisation() {
    // LC_MESSAGES alone: the rest stays "C", so that numbers are read and written as the books
    // have them and the window's keyboard (X's input methods follow LC_CTYPE) works as before.
    // The messages come in UTF-8 whatever LC_CTYPE says, the system's own (strerror) too.
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(kTextDomain, TranslationsFolder().c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    bind_textdomain_codeset("libc", "UTF-8");
    textdomain(kTextDomain);
}

}  // namespace ctecka
