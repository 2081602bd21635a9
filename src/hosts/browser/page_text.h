#pragma once

#include <array>
#include <string>

#include "pages/page.h"
#include "runtime/text_search.h"

namespace ctecka {

// The text of the page drawn last, as the page renderer's observer tells it, for the page's
// screen readers: the drawn text (DrawnText's sentences) and the words drawn after each link's
// definition on its row ("#t1OBSAH.BRT#1 Obsah" gives link 1 the words "Obsah"), both in code
// page 852. An event from no later a byte of the file than the one before starts a new page:
// every page is read from its start.
class PageText {
  public:
    void Observe(const PageEvent& event);
    [[nodiscard]] const std::string& Text() const { return text.Text(); }
    // The words of link `digit` (0-9), without the digit drawn before them; empty when the
    // page drew none.
    [[nodiscard]] std::string LinkWords(std::size_t digit) const;

  private:
    void OnCharacter(const PageEvent& event);

    DrawnText text;
    std::array<std::string, 10> linkWords{};
    bool drawn               = false;
    std::uint64_t lastOffset = 0;
    int labelled             = -1;  // the link whose words the characters drawn now are
    std::uint8_t labelRow    = 0;
    std::uint8_t labelColumn = 0;
};

}  // namespace ctecka
