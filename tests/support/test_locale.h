#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ctecka::testing {

// The Czech locale the tests read the programs' translations in.
inline constexpr const char* kCzechLocale = "cs_CZ.UTF-8";

// The variables that make a program run in `locale` ("C" or kCzechLocale): LANG set, the
// variables that would override it (LC_ALL, LC_MESSAGES, LANGUAGE) removed (nullopt). A locale
// this machine lacks is made once with localedef into a folder of the tests' own, which
// LOCPATH then names.
std::map<std::string, std::optional<std::string>> LocaleEnvironment(const std::string& locale);

// `argv` run through env(1) with LocaleEnvironment(locale).
std::vector<std::string> InLocale(const std::string& locale, std::vector<std::string> argv);

// While it lives, this test process speaks `locale` in the messages of the build's
// translations, as the programs do after StartLocalisation(); "C" again when it ends.
class MessagesInLocale {
  public:
    explicit MessagesInLocale(const std::string& locale);
    ~MessagesInLocale();
    MessagesInLocale(const MessagesInLocale&)            = delete;
    MessagesInLocale& operator=(const MessagesInLocale&) = delete;
};

// Expects each of `parts` somewhere in `text` (a help text, a message), naming the one missing.
inline void ExpectHolds(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        EXPECT_NE(text.find(part), std::string::npos) << "no \"" << part << "\" in:\n" << text;
    }
}

}  // namespace ctecka::testing
