#include "kit/authoring/build_settings.h"
#include "l10n/translate.h"

namespace ctecka::kit {
namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> CommaList(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t comma     = text.find(',');
        const std::string_view part = Trimmed(text.substr(0, comma));
        if (!part.empty()) parts.emplace_back(part);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

}  // namespace

BuildSettings ParseBuildSettings(std::string_view text) {
    BuildSettings settings;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end       = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.empty() || line.starts_with('#')) continue;
        const std::string at     = Filled(Translated("line %d: "), number);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            settings.errors.push_back(at + Translated("not a setting: write name = value"));
            continue;
        }
        const std::string_view name  = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        if (name == "book") {
            settings.book = value;
        } else if (name == "fit") {
            settings.fit = value;
        } else if (name == "dither") {
            settings.dither = CommaList(value);
        } else if (name == "hyphenate" && (value == "yes" || value == "no")) {
            settings.hyphenate = value == "yes";
        } else if (name == "hyphenate") {
            settings.errors.push_back(at + Translated("hyphenate takes yes or no"));
        } else {
            settings.errors.push_back(
                at + Filled(Translated("no setting %s: the settings are book, fit, dither and "
                                       "hyphenate"),
                            std::string(name).c_str()));
        }
    }
    return settings;
}

std::string NewBuildSettings(const std::string& book) {
    return "# What `ctecka-kit build` takes for this source folder when its command line does\n"
           "# not say it. Each setting is a line `name = value`; lines that begin with # are\n"
           "# comments.\n"
           "\n"
           "# The book folder built from this source folder, relative to it. `ctecka-kit build\n"
           "# SOURCE` builds it; `ctecka-kit build SOURCE BOOK` builds BOOK instead.\n"
           "book = " +
           book +
           "\n"
           "\n"
           "# Pictures larger than this box (WIDTHxHEIGHT, in pixels) are scaled down into it;\n"
           "# the screen is 320x200.\n"
           "fit = 320x200\n"
           "\n"
           "# Pictures drawn with dithering (Floyd-Steinberg), by name and separated by commas,\n"
           "# such as TITUL.OBR, KRAJINA.OBR; or all. Dithering suits photographs and\n"
           "# gradients.\n"
           "dither =\n"
           "\n"
           "# Czech words broken with a hyphen at the end of a row where that fills the row\n"
           "# better (yes), or always moved whole to the next row (no).\n"
           "hyphenate = yes\n";
}

}  // namespace ctecka::kit
