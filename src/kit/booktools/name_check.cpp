// How the folders of the book answer the names the reader opened: which opened only because a
// copy renamed them, and which another file answers too.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "kit/booktools/check_parts.h"
#include "kit/booktools/page_text.h"
#include "l10n/translate.h"
#include "runtime/ascii.h"
#include "runtime/book_files.h"

namespace ctecka::kit {
namespace {

// How an entry's name renders the name asked for: "in UTF-8, in other letter case".
std::string HowItMatched(const NameMatch& match) {
    std::string how;
    switch (match.rendering) {
        case NameRendering::SameBytes:
            how = Translated("in the same bytes");
            break;
        case NameRendering::Utf8:
            how = Translated("in UTF-8");
            break;
        case NameRendering::Utf8OfCp437:
            how = Translated("in UTF-8 of its bytes read as code page 437");
            break;
    }
    switch (match.letterCase) {
        case NameCase::Exact:
            break;
        case NameCase::Ascii:
            how += Translated(", in other letter case");
            break;
        case NameCase::Czech:
            how += Translated(", Czech letters in other case");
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
        others.push_back(Filled(Translated("%s (%s)"),
                                FileNameToUtf8(Joined(step.folder, entry)).c_str(),
                                HowItMatched(match).c_str()));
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
                   Filled(Translated("%s opens %s only by a rule for names copied off DOS: %s"),
                          Quoted(name).c_str(), FileNameToUtf8(path).c_str(),
                          HowItMatched(chosen).c_str()));
        note.severity = Severity::Note;
        out.push_back(std::move(note));
    }
    const std::vector<std::string> others = OtherAnswers(step);
    if (others.empty()) return;
    std::string alsoBy;
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i > 0) alsoBy += i + 1 == others.size() ? Translated(" and ") : ", ";
        alsoBy += others[i];
    }
    const std::string message =
        Filled(Translated("%s is answered by %s (%s), which the reader opens, and by %s"),
               Quoted(name).c_str(), FileNameToUtf8(path).c_str(), HowItMatched(chosen).c_str(),
               alsoBy.c_str());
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
