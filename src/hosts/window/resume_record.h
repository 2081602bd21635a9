#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ctecka {

// Where the window keeps the page each book was left on, one record a book:
// $XDG_STATE_HOME/ctecka, else ~/.local/state/ctecka; "" when neither variable is an absolute
// path.
std::string StateFolder(std::string_view stateHome, std::string_view home);

// The name of a book's record: a hash of where the book is (its canonical path) and of its
// start page's bytes, so that another book at that place, or a book rewritten from its start,
// does not open on a page of the old one.
std::string ResumeRecordName(std::string_view canonicalBookPath, std::string_view startPage);

// The bytes of the start page in the book folder open as `bookRootFd` (MENU.BRT in any letter
// case); nullopt when there is none or it cannot be read.
std::optional<std::string> ReadStartPage(int bookRootFd);

// The record's text: the target of a link that shows the page (code page 852).
std::string FormatResumeRecord(std::string_view target);
// The target a record holds; nullopt for a record that is damaged or names no page.
std::optional<std::string> ParseResumeRecord(std::string_view text);

// The target in the record `name` of `folder`; nullopt when there is none, or it cannot be read.
std::optional<std::string> LoadResumeRecord(const std::string& folder, const std::string& name);
// Writes the record whole (output/whole_file.h); "" when done, else why not.
std::string SaveResumeRecord(const std::string& folder, const std::string& name,
                             std::string_view target);

}  // namespace ctecka
