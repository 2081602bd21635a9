#pragma once

// What a book's pictures show, in words, for the tools that present a book in other ways than
// its screens (the alternative text of an exported page). Build writes them into the book as
// ctecka-book.ini, which the reader never opens: UTF-8 lines, a heading [OBRAZKY/NAME.OBR]
// per picture and its `description = ...` under it, "#" starting a comment line.

#include <map>
#include <string>
#include <string_view>

namespace ctecka::kit {

inline constexpr std::string_view kPictureDescriptionsName = "ctecka-book.ini";

// Each description by the picture's path in the book ("OBRAZKY/KRAJINA.OBR"), letters in
// upper case so that the reader's names of any case find it.
using PictureDescriptions = std::map<std::string, std::string>;

std::string PictureKey(std::string_view bookPath);

std::string FormatPictureDescriptions(const PictureDescriptions& descriptions);
// Lines that do not read are passed over: the file only ever adds words.
PictureDescriptions ParsePictureDescriptions(std::string_view text);

// The descriptions of the book in `bookFolder`; none without its file.
PictureDescriptions ReadPictureDescriptions(const std::string& bookFolder);

}  // namespace ctecka::kit
