// How the folders of the book answer the names the reader opened: which opened only because a
// copy renamed them, and which another file answers too.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "kit/booktools/check_parts.h"
#include "kit/booktools/page_text.h"
#include "runtime/ascii.h"
#include "runtime/book_files.h"

namespace ctecka::kit {
namespace {

// How an entry's name renders the name asked for: "in UTF-8, in other letter case".
std::string HowItMatched(const NameMatch& match) {
    std::string how;
    switch (match.rendering) {
        case NameRendering::SameBytes:
            how = "in the same bytes";
            break;
        case NameRendering::Utf8:
            how = "in UTF-8";
            break;
        case NameRendering::Utf8OfCp437:
            how = "in UTF-8 of its bytes read as code page 437";
            break;
    }
    switch (match.letterCase) {
        case NameCase::Exact:
            break;
        case NameCase::Ascii:
            how += ", in other letter case";
            break;
        case NameCase::Czech:
            how += ", Czech letters in other case";
            break;
    }
    return how;
}

// Which file or folder the entry at `path` leads to inside the book; nullopt for none.
std::optional<std::pair<dev_t, ino_t>> IdentityOf(const std::string& path) {
    const int located = LocateBookEntry(path);
    if (located < 0) return std::nullopt;
    struct stat info {};
    const bool known = fstat(located, &info) == 0;
    close(located);
    if (!known) return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

std::string Joined(const std::string& folder, const std::string& entry) {
    return folder.empty() ? entry : folder + "/" + entry;
}

std::string Quoted(const std::string& bookName) {
    return "\"" + BookTextToUtf8(bookName) + "\"";
}

// The other entries that answer the part as well and lead elsewhere, each with how it matched.
// Those that differ from the chosen one in ASCII letter case alone are the case twins'.
std::vector<std::string> OtherAnswers(const NamePartCandidates& step) {
    const NameCandidates& candidates = step.candidates;
    const std::string& chosen        = candidates.entries[candidates.matches.front().entry];
    const auto chosenIdentity        = IdentityOf(Joined(step.folder, chosen));
    std::vector<std::string> others;
    for (std::size_t i = 1; i < candidates.matches.size(); ++i) {
        const NameMatch& match   = candidates.matches[i];
        const std::string& entry = candidates.entries[match.entry];
        if (SameIgnoringAsciiCase(entry, chosen)) continue;
        const auto identity = IdentityOf(Joined(step.folder, entry));
        if (!identity || identity == chosenIdentity) continue;
        others.push_back(FileNameToUtf8(Joined(step.folder, entry)) + " (" + HowItMatched(match) +
                         ")");
    }
    return others;
}

void CheckPart(const std::string& name, const NamePartCandidates& step, std::vector<Finding>& out) {
    const NameCandidates& candidates = step.candidates;
    const NameMatch& chosen          = candidates.matches.front();
    const std::string path           = Joined(step.folder, candidates.entries[chosen.entry]);
    if (!chosen.Plain()) {
        Finding note =
            InFile("renamed-name", path,
                   Quoted(name) + " opens " + FileNameToUtf8(path) +
                       " only by a rule for names copied off DOS: " + HowItMatched(chosen));
        note.severity = Severity::Note;
        out.push_back(std::move(note));
    }
    const std::vector<std::string> others = OtherAnswers(step);
    if (others.empty()) return;
    std::string message = Quoted(name) + " is answered by " + FileNameToUtf8(path) + " (" +
                          HowItMatched(chosen) + "), which the reader opens, and by ";
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i > 0) message += i + 1 == others.size() ? " and " : ", ";
        message += others[i];
    }
    Finding warning  = InFile("ambiguous-name", path, message);
    warning.severity = Severity::Warning;
    out.push_back(std::move(warning));
}

}  // namespace

void CheckNameMatches(const std::vector<std::string>& names, std::vector<Finding>& out) {
    // Each part of a folder once, under the first name that asked for it.
    std::set<std::pair<std::string, std::string>> seen;
    for (const std::string& name : names) {
        for (const NamePartCandidates& step : MatchBookNameParts(name)) {
            if (seen.insert({step.folder, step.part}).second) CheckPart(name, step, out);
        }
    }
}

}  // namespace ctecka::kit
