/*
 * Rebuilds a page's text and the words of its links from the stream of drawing events. Characters
 * go into the text, and also to the link defined last for as long as they follow its definition
 * without a break. Words are stored as drawn and trimmed only when they are read or tested.
 */
#include "hosts/browser/page_text.h"

#include <cctype>

namespace ctecka {
namespace {

// `words` without its spaces around, and without a leading `digit` parted from the rest.
std::string Trimmed(std::string words, char digit) {
    const auto first = words.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    words = words.substr(first, words.find_last_not_of(' ') - first + 1);
    // For digit 1, "1. Obsah" becomes "Obsah", but "12 Obsah" stays whole because another digit
    // follows. A lone "1" is kept as the words.
    if (words.size() > 1 && words[0] == digit &&
        !std::isalnum(static_cast<unsigned char>(words[1]))) {
        const auto rest = words.find_first_not_of(" -.:)", 1);
        words           = rest == std::string::npos ? std::string() : words.substr(rest);
    }
    return words;
}

}  // namespace

void PageText::Observe(const PageEvent& event) {
    // Returns before lastOffset is touched, so these characters can't start a new page.
    if (event.kind == PageEvent::Kind::Character && event.pastEnd) return;
    // After offsets 10 and 40, an event at 0 clears the text and all link words; `drawn` keeps the
    // very first event from being compared.
    if (drawn && event.offset <= lastOffset) *this = PageText{};
    drawn      = true;
    lastOffset = event.offset;
    switch (event.kind) {
        case PageEvent::Kind::Character:
            OnCharacter(event);
            break;
        case PageEvent::Kind::LineEnd:
            text.LineEnd();
            labelled = -1;
            break;
        case PageEvent::Kind::Link:
            // The bound protects linkWords; defining a digit again discards its earlier words.
            if (event.code < linkWords.size()) {
                labelled              = event.code;
                labelRow              = event.row;
                labelColumn           = event.column;
                linkWords[event.code] = std::string();
            }
            break;
        default:
            break;
    }
}

void PageText::OnCharacter(const PageEvent& event) {
    text.Cell(event.column, event.row, event.code);
    if (labelled < 0) return;
    std::string& words = linkWords[static_cast<std::size_t>(labelled)];
    // The words end at another row, or at a gap of two spaces after them.
    const bool next = event.row == labelRow && event.column == labelColumn;
    // Trimmed must find something first, so that spaces before the words don't end them: "  Obsah"
    // goes on, "Obsah  " stops at the second space.
    const bool gap  = event.code == ' ' && !words.empty() && words.back() == ' ' &&
                     Trimmed(words, static_cast<char>('0' + labelled)).size() > 0;
    if (!next || gap) {
        labelled = -1;
        return;
    }
    words += static_cast<char>(event.code < 32 || event.code == 127 ? ' ' : event.code);
    labelColumn = static_cast<std::uint8_t>(event.column + 1);
}

std::string PageText::LinkWords(std::size_t digit) const {
    if (digit >= linkWords.size()) return {};
    return Trimmed(linkWords[digit], static_cast<char>('0' + digit));
}

}  // namespace ctecka
