#include "kit/authoring/source_tree.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "kit/authoring/build_settings.h"
#include "kit/make/font_source.h"
#include "kit/make/picture_source.h"
#include "runtime/ascii.h"

namespace fs = std::filesystem;

namespace ctecka::kit {
namespace {

bool LeftOut(const std::string& name) {
    return name.starts_with(".") || name.ends_with("~");
}

// Why the reader cannot open a file of this name; empty when it can.
std::string UnreachableName(const std::string& path) {
    for (const char c : path) {
        if (c == '\\') return path + ": a name with \"\\\", which the reader takes for a folder";
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            return path + ": a name with a control character";
        }
    }
    return {};
}

// What the source file at `relative` ("OBRAZKY/HRAD.OBR.jpg") is and the file it becomes.
SourceFile Classify(const std::string& relative) {
    const std::size_t slash = relative.find('/');
    const std::string top   = relative.substr(0, slash);
    SourceFile file{SourceKind::Copy, relative, relative};
    const auto strip = [&](SourceKind kind, std::size_t extension) {
        file.kind   = kind;
        file.output = relative.substr(0, relative.size() - extension);
    };
    if (slash == std::string::npos) {
        if (SameIgnoringAsciiCase(relative, "MENU.BRT")) {
            file.kind = SourceKind::Page;
        } else if (const std::size_t ext = FontSourceExtension(relative);
                   ext > 0 &&
                   SameIgnoringAsciiCase(relative.substr(0, relative.size() - ext), "FONTY.OBR")) {
            strip(SourceKind::Font, ext);
        } else if (SameIgnoringAsciiCase(relative, "FONT.PAL.txt")) {
            strip(SourceKind::FontColours, 4);
        } else if (SameIgnoringAsciiCase(relative, "GRAFIKA.PAL.txt")) {
            strip(SourceKind::PictureColours, 4);
        }
    } else if (SameIgnoringAsciiCase(top, "TEXTY")) {
        file.kind = SourceKind::Page;
    } else if (SameIgnoringAsciiCase(top, "OBRAZKY")) {
        if (const std::size_t ext = PictureSourceExtension(relative); ext > 0) {
            strip(SourceKind::Picture, ext);
        }
    }
    return file;
}

void CheckOutputNames(SourceTree& tree) {
    std::map<std::string, const SourceFile*> byName;
    for (const SourceFile& file : tree.files) {
        const auto [it, added] = byName.emplace(AsciiUpper(file.output), &file);
        if (added) continue;
        const SourceFile& other = *it->second;
        if (other.output == file.output) {
            tree.errors.push_back(other.source + " and " + file.source + " both become " +
                                  file.output);
        } else {
            tree.errors.push_back(other.output + " (from " + other.source + ") and " + file.output +
                                  " (from " + file.source +
                                  ") differ only in letter case, which one DOS folder cannot "
                                  "hold");
        }
    }
}

}  // namespace

SourceTree ListSourceTree(const std::string& path) {
    SourceTree tree;
    std::error_code error;
    fs::recursive_directory_iterator it(path, error), end;
    if (error) {
        tree.errors.push_back(path + ": " + error.message());
        return tree;
    }
    for (; it != end; it.increment(error)) {
        const fs::path relativePath = it->path().lexically_relative(path);
        const std::string relative  = relativePath.generic_string();
        if (LeftOut(it->path().filename().string())) {
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (relative == kBuildSettingsName) continue;  // build's own, not the book's
        if (it->is_directory(error)) {
            if (it->is_symlink(error)) {
                tree.warnings.push_back(relative + ": a link to a folder, left out");
            }
            continue;
        }
        if (!it->is_regular_file(error)) {
            tree.warnings.push_back(relative + ": not a regular file, left out");
            continue;
        }
        if (std::string why = UnreachableName(relative); !why.empty()) {
            tree.errors.push_back(std::move(why));
            continue;
        }
        tree.files.push_back(Classify(relative));
    }
    if (error) tree.errors.push_back(path + ": " + error.message());
    std::sort(tree.files.begin(), tree.files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.source < b.source; });
    CheckOutputNames(tree);
    return tree;
}

std::string ReaderPageName(const SourceFile& page) {
    if (page.output.find('/') == std::string::npos) return "menu.brt";
    std::string name = "TEXTY" + page.output.substr(page.output.find('/'));
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

}  // namespace ctecka::kit
