// The settings file of a source folder: the book's settings, each picture's own, and an error
// at the line of each that does not read.

#include "kit/authoring/build_settings.h"

#include <gtest/gtest.h>

namespace ctecka::kit {
namespace {

TEST(BuildSettings, ReadsTheBooksSettingsAndEachPicturesOwn) {
    const BuildSettings settings = ParseBuildSettings(
        "# a comment\n"
        "book = ../kniha.book\r\n"
        "fit = 320x200\n"
        "dither = TITUL.OBR, KRAJINA.OBR\n"
        "\n"
        "[OBRAZKY/FOTO.OBR]\n"
        "fit = 160x100\n"
        "dither = no\n"
        "description =  Kůň na louce \n"
        "  [ KRAJINA.OBR ]\n"
        "dither = yes\n");
    ASSERT_TRUE(settings.errors.empty()) << settings.errors.front();
    EXPECT_EQ(settings.book, "../kniha.book");
    EXPECT_EQ(settings.fit, "320x200");
    EXPECT_EQ(settings.dither, (std::vector<std::string>{"TITUL.OBR", "KRAJINA.OBR"}));
    ASSERT_EQ(settings.pictures.size(), 2U);
    const PictureSettings& photo = settings.pictures[0];
    EXPECT_EQ(photo.name, "OBRAZKY/FOTO.OBR");
    EXPECT_EQ(photo.line, 6);
    ASSERT_TRUE(photo.fit);
    EXPECT_EQ(photo.fit->width, 160);
    EXPECT_EQ(photo.fit->height, 100);
    EXPECT_EQ(photo.dither, false);
    EXPECT_EQ(photo.description, "Kůň na louce");
    const PictureSettings& landscape = settings.pictures[1];
    EXPECT_EQ(landscape.name, "KRAJINA.OBR");
    EXPECT_EQ(landscape.line, 10);
    EXPECT_FALSE(landscape.fit) << "the book's box holds";
    EXPECT_EQ(landscape.dither, true);
    EXPECT_TRUE(landscape.description.empty());
}

TEST(BuildSettings, TellsEachLineThatDoesNotReadAtItsNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"colour = 3\n",
         "line 1: no setting colour: the settings are book, fit, dither and hyphenate"},
        {"fit\n", "line 1: not a setting: write name = value"},
        {"hyphenate = maybe\n", "line 1: hyphenate takes yes or no"},
        {"[A.OBR]\nhyphenate = no\n", "line 2: no setting hyphenate of a picture"},
        {"description = Les\n", "line 1: description is a picture's setting"},
        {"[A.OBR\n", "line 1: not a picture's heading"},
        {"[ ]\n", "line 1: not a picture's heading"},
        {"[A.OBR]\nfit = 160\n", "line 2: fit takes WIDTHxHEIGHT"},
        {"[A.OBR]\nfit = 0x100\n", "line 2: fit takes WIDTHxHEIGHT"},
        {"[A.OBR]\nfit = 65536x1\n", "line 2: fit takes WIDTHxHEIGHT"},
        {"[A.OBR]\ndither = ano\n", "line 2: dither of a picture is yes or no"},
        {"[A.OBR]\ndescription = K\xF9\n", "line 2: the description is no line of UTF-8 text"},
        {"[A.OBR]\ndescription = a\tb\n", "line 2: the description is no line of UTF-8 text"},
        {"[A.OBR]\nbook = x\n", "line 2: book is a setting of the whole book"},
        {"[A.OBR]\nsize = 3\n", "line 2: no setting size of a picture"},
        {"[A.OBR]\n\n[A.OBR]\n", "line 3: [A.OBR] again: its settings begin on line 1"},
    };
    for (const auto& c : cases) {
        const BuildSettings settings = ParseBuildSettings(c.text);
        ASSERT_EQ(settings.errors.size(), 1U) << c.text;
        EXPECT_TRUE(settings.errors.front().starts_with(c.error))
            << c.text << " gave " << settings.errors.front();
    }
}

// What `new` writes reads back as the settings it describes.
TEST(BuildSettings, NewSettingsReadBackWithoutErrors) {
    const BuildSettings settings = ParseBuildSettings(NewBuildSettings("../b.book"));
    EXPECT_TRUE(settings.errors.empty());
    EXPECT_EQ(settings.book, "../b.book");
    EXPECT_EQ(settings.fit, "320x200");
    ASSERT_EQ(settings.pictures.size(), 1U);
    EXPECT_FALSE(settings.pictures.front().description.empty());
}

}  // namespace
}  // namespace ctecka::kit
