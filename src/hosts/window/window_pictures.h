#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace ctecka {

// Where a user keeps pictures, as the XDG user directories name it.
struct PicturesLookup {
    std::string_view picturesVariable;  // $XDG_PICTURES_DIR, "" when unset
    std::string_view home;              // $HOME
    std::string_view userDirsFile;      // the text of user-dirs.dirs, "" when missing
};

// The pictures folder: $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of user-dirs.dirs,
// else ~/Pictures; only absolute paths count, and a home that is empty or relative is none.
// "" when there is no pictures folder.
std::string PicturesFolder(const PicturesLookup& lookup);

// The pictures folder of the user running the program, from the environment and files; ""
// when there is none.
std::string UserPicturesFolder();

// The file name of a screenshot of `book` taken at `time`: "book-2025-03-01-142233.png", with
// "-320x200" before the extension for the raw frame, and "-2", "-3" ... for further copies
// taken within the same second.
std::string ScreenshotFileName(std::string_view book, const std::tm& time, bool rawFrame,
                               int copy = 1);

}  // namespace ctecka
