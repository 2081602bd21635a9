/*
 * Reads the settings text line by line into a BuildSettings, and writes the commented text that a
 * new source folder begins with. A reader object carries the state between lines: the line number,
 * the settings so far and the picture whose heading came last. That picture decides where a
 * setting goes: none yet means the book, otherwise the picture itself. A bad line adds an error
 * and reading goes on, so one pass reports the mistakes of the whole text, and a caller has to
 * look at `errors` before it relies on the rest.
 */
#include "kit/authoring/build_settings.h"

#include <charconv>

#include "l10n/translate.h"
#include "runtime/cp852.h"

namespace ctecka::kit {
namespace {

// The "\r" makes lines that end in CR LF read like those that end in LF. A text of blanks alone
// comes back empty.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Empty parts are dropped, so "A.OBR, , B.OBR," gives two names and an empty value gives an empty
// list.
std::vector<std::string> CommaList(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t comma     = text.find(',');
        // Without a comma the count is npos, and substr then takes all that is left.
        const std::string_view part = Trimmed(text.substr(0, comma));
        if (!part.empty()) parts.emplace_back(part);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        // The cast matters where char is signed: the bytes of a UTF-8 letter such as "č" would be
        // negative there and pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Reads the lines of one file, telling each error at its line.
class SettingsReader {
  public:
    // Good for one call: the settings are moved out at the end, and the line number and picture
    // are not reset.
    BuildSettings Read(std::string_view text) {
        while (!text.empty()) {
            const std::size_t end       = text.find('\n');
            const std::string_view line = Trimmed(text.substr(0, end));
            // The line is cut off before anything can `continue`, so the loop moves on whatever
            // becomes of the line. The last line may lack its newline.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            // Blank and comment lines count too, so the numbers in the errors match those an
            // editor shows.
            ++number;
            if (line.empty() || line.starts_with('#')) continue;
            if (line.starts_with('[')) {
                StartPicture(line);
                continue;
            }
            // The first "=" divides the line, so a value may hold more of them: "description = a =
            // b" gives "a = b".
            const std::size_t equals = line.find('=');
            if (equals == std::string_view::npos) {
                Fail("not a setting: write name = value");
                continue;
            }
            const std::string_view name  = Trimmed(line.substr(0, equals));
            const std::string_view value = Trimmed(line.substr(equals + 1));
            if (picture == nullptr) {
                TakeBookSetting(name, value);
            } else {
                TakePictureSetting(*picture, name, value);
            }
        }
        return std::move(settings);
    }

  private:
    void Fail(const std::string& text) {
        settings.errors.push_back(Filled(Translated("line %d: "), number) + text);
    }

    void StartPicture(std::string_view line) {
        // Cleared before the checks, so that the lines after a refused heading do not change the
        // picture before it.
        picture                     = nullptr;
        // Drops the "[" and keeps the "]": "[ FOTO.OBR ]" gives "FOTO.OBR ]" here and "FOTO.OBR"
        // further down.
        const std::string_view name = Trimmed(line.substr(1, line.size() - 1));
        // The test for "]" has to come first. A lone "[" leaves `name` empty, and size() - 1 would
        // wrap; once the line is known to end in "]", `name` holds at least that character.
        if (!line.ends_with(']') || Trimmed(name.substr(0, name.size() - 1)).empty()) {
            Fail(Translated("not a picture's heading: write [OBRAZKY/NAME.OBR]"));
            return;
        }
        const std::string_view inside = Trimmed(name.substr(0, name.size() - 1));
        for (const PictureSettings& earlier : settings.pictures) {
            // Names are compared exactly, letter case included.
            if (earlier.name == inside) {
                Fail(Filled(Translated("[%s] again: its settings begin on line %d"),
                            std::string(inside).c_str(), earlier.line));
                return;
            }
        }
        settings.pictures.push_back({.name = std::string(inside), .line = number});
        // Taken after push_back, which may move the elements and leave an older pointer dangling.
        picture = &settings.pictures.back();
    }

    // Handles the lines above the first heading. A setting given twice keeps its last value, and
    // an unknown name is an error, so a misspelt setting does not go unnoticed.
    void TakeBookSetting(std::string_view name, std::string_view value) {
        if (name == "book") {
            settings.book = value;
        } else if (name == "fit") {
            // Kept as text and not checked here, unlike a picture's own fit, which is parsed at
            // once.
            settings.fit = value;
        } else if (name == "dither") {
            settings.dither = CommaList(value);
        } else if (name == "hyphenate" && (value == "yes" || value == "no")) {
            // A good value is taken by this branch, so the next one sees just the bad values of
            // the same name.
            settings.hyphenate = value == "yes";
        } else if (name == "hyphenate") {
            Fail(Translated("hyphenate takes yes or no"));
        } else if (name == "description") {
            Fail(Translated(
                "description is a picture's setting: write it under the picture's [heading]"));
        } else {
            Fail(Filled(Translated("no setting %s: the settings are book, fit, dither and "
                                   "hyphenate"),
                        std::string(name).c_str()));
        }
    }

    void TakePictureSetting(PictureSettings& into, std::string_view name, std::string_view value) {
        if (name == "fit") {
            // A value that does not parse also clears a box that an earlier line of this picture
            // set.
            into.fit = ParseFitBox(value);
            if (!into.fit)
                Fail(Translated("fit takes WIDTHxHEIGHT, each 1-65535, such as 160x100"));
        } else if (name == "dither") {
            if (value == "yes" || value == "no") {
                // Stays without a value when the picture has no such line, which keeps "not said"
                // apart from "no".
                into.dither = value == "yes";
            } else {
                Fail(Translated("dither of a picture is yes or no"));
            }
        } else if (name == "description") {
            // A tab inside the text is refused too, since it is below 0x20; tabs around the value
            // are already trimmed.
            if (!IsUtf8(value) || HasControlCharacter(value)) {
                Fail(Translated("the description is no line of UTF-8 text"));
            } else {
                into.description = value;
            }
        } else if (name == "book") {
            Fail(Translated(
                "book is a setting of the whole book: write it above the first [picture]"));
        } else {
            Fail(Filled(
                Translated(
                    "no setting %s of a picture: its settings are fit, dither and description"),
                std::string(name).c_str()));
        }
    }

    BuildSettings settings;
    // The picture whose settings the lines are; its element of `settings.pictures`, which
    // grows only when the next heading ends it.
    PictureSettings* picture = nullptr;
    // Raised before a line is looked at, so the first line is 1.
    int number               = 0;
};

}  // namespace

// Takes decimal digits around one small "x", with no blanks or signs. "160x100" gives 160 and 100,
// while "0x100", "160x" and "160x70000" give nullopt.
std::optional<FitBox> ParseFitBox(std::string_view text) {
    const auto number = [](std::string_view part, int& value) {
        const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
        // Comparing `ptr` with the end refuses leftovers: in "1x2x3" the second part is "2x3",
        // where the number stops at the "x".
        return result.ec == std::errc() && result.ptr == part.data() + part.size() && value >= 1 &&
               value <= 65535;
    };
    const std::size_t x = text.find('x');
    FitBox box;
    if (x == std::string_view::npos || !number(text.substr(0, x), box.width) ||
        !number(text.substr(x + 1), box.height)) {
        return std::nullopt;
    }
    return box;
}

BuildSettings ParseBuildSettings(std::string_view text) {
    return SettingsReader().Read(text);
}

// The text has to read back through ParseBuildSettings without errors, so names and values here
// must change together with the reader. `book` goes in as it is, on a line of its own; the empty
// dither reads as an empty list.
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
           "hyphenate = yes\n"
           "\n"
           "# The settings above hold for every picture. A picture's own settings follow a line\n"
           "# that names it as the book does, [OBRAZKY/NAME.OBR], and hold until the next such\n"
           "# line:\n"
           "#   fit = 160x100          its own box (the other pictures keep the one above)\n"
           "#   dither = yes           yes or no, whatever the dither setting above says\n"
           "#   description = ...      what it shows, in words: the alternative text of the\n"
           "#                          exported pages that show it\n"
           "# A comment never follows a value on its line.\n"
           "\n"
           "[OBRAZKY/POCITAC.OBR]\n"
           "description = Počítač s monitorem a klávesnicí\n";
}

}  // namespace ctecka::kit
