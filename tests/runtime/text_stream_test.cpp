/*
 * Drives TextStream against real files written by the fixture and sets apart two kinds of end.
 * AtEnd holds in front of a byte 26 as well as at the end of the file, but reading can go on past
 * that byte; AtPhysicalEnd holds once the bytes run out, after which ReadChar keeps giving 26.
 * Calls that must fail run inside ExitCodeOf, which yields the exit code, and the message is then
 * found in host.standardOutput.
 */
#include "runtime/text_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "runtime/exit.h"
#include "support/book_fixture.h"

namespace ctecka {
namespace {

using testing::BookTest;
using testing::ExitCodeOf;
using testing::MakeReadsFail;

class TextStreamTest : public BookTest {};

TEST_F(TextStreamTest, ReadsEveryByteUnchangedThenTwentySixForever) {
    // The length is given because the text ends in a zero byte that a plain C string would lose.
    // The literal is split because "a" is a hex digit and would join the escape before it.
    WriteFile("F", std::string("\r\n\x1A"
                               "a\0",
                               5));
    TextStream stream;
    ASSERT_TRUE(stream.Open("F"));
    // The first five numbers are the stored bytes, with a real 26 among them; the last three are
    // reads past the end.
    for (const int expected : std::initializer_list<int>{13, 10, 26, 'a', 0, 26, 26, 26}) {
        EXPECT_EQ(stream.ReadChar(), expected);
    }
    EXPECT_TRUE(stream.AtEnd());
    stream.Close();
}

TEST_F(TextStreamTest, AtEndHoldsBeforeATwentySixWithoutMoving) {
    WriteFile("F",
              "a\x1A"
              "b");
    TextStream stream;
    ASSERT_TRUE(stream.Open("F"));
    EXPECT_FALSE(stream.AtEnd());
    EXPECT_EQ(stream.ReadChar(), 'a');
    // Asked twice, since AtEnd may look ahead but must not consume the 26.
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(stream.ReadChar(), 26);
    EXPECT_FALSE(stream.AtEnd());
    EXPECT_EQ(stream.ReadChar(), 'b');
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_TRUE(stream.AtPhysicalEnd());
}

TEST_F(TextStreamTest, ResultsDoNotDependOnTheBufferSize) {
    // The 26 sits at index kBufferSize, the first byte after one full buffer, so AtEnd must look
    // into the next buffer to see it. The 'y' just before it shows up a slip by one.
    std::string big(TextStream::kBufferSize * 2 + 3, 'x');
    big[TextStream::kBufferSize]     = '\x1A';
    big[TextStream::kBufferSize - 1] = 'y';
    WriteFile("BIG", big);
    TextStream stream;
    ASSERT_TRUE(stream.Open("BIG"));
    std::size_t read = 0;
    while (!stream.AtEnd()) {
        EXPECT_EQ(stream.ReadChar(), static_cast<std::uint8_t>(big[read]));
        ++read;
    }
    EXPECT_EQ(read, TextStream::kBufferSize);
    EXPECT_EQ(stream.ReadChar(), 26);
    EXPECT_EQ(stream.ReadChar(), 'x');
}

TEST_F(TextStreamTest, BufferedBytesAreWhatReadCharWouldReturn) {
    std::string big(TextStream::kBufferSize + 1000, '\0');
    // The values run through 0 to 250 with a period of 251, so neighbours differ and a lost or
    // repeated byte shifts all that follows. They include 26, which is why the loop asks
    // AtPhysicalEnd and not AtEnd.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    WriteFile("BIG", big);
    TextStream stream;
    ASSERT_TRUE(stream.Open("BIG"));
    std::string read;
    // Runs of bytes and single bytes by turns, across the refill of the buffer.
    while (!stream.AtPhysicalEnd()) {
        const auto bytes    = stream.BufferedBytes();
        const std::size_t n = std::min<std::size_t>(bytes.size(), 777);
        read.append(reinterpret_cast<const char*>(bytes.data()), n);
        stream.Skip(n);
        // Skip may have taken the last byte; reading then would append a 26 that is not in the
        // file.
        if (!stream.AtPhysicalEnd()) read.push_back(static_cast<char>(stream.ReadChar()));
    }
    EXPECT_TRUE(read == big);
    EXPECT_TRUE(stream.BufferedBytes().empty());
    EXPECT_EQ(stream.ReadChar(), 26);
}

TEST_F(TextStreamTest, AClosedStreamKeepsNothingToRead) {
    WriteFile("F", "abc");
    TextStream stream;
    ASSERT_TRUE(stream.Open("F"));
    EXPECT_EQ(stream.ReadChar(), 'a');
    stream.Close();
    EXPECT_EQ(ExitCodeOf([&] { stream.ReadChar(); }), 104);
    EXPECT_EQ(ExitCodeOf([&] { (void)stream.AtEnd(); }), 104);
}

TEST_F(TextStreamTest, NamesResolveTheDosWay) {
    WriteFile("TeXtY/sUb/P5", "five");
    WriteFile("menu.brt", "m");
    for (const char* name : {"texty\\sub\\p5", "TEXTY/SUB/P5", "TEXTY\\sub/p5", "MENU.BRT",
                             "Menu.Brt", "menu.brt", "./menu.brt", "TEXTY\\..\\MENU.BRT"}) {
        TextStream stream;
        EXPECT_TRUE(stream.Open(name)) << name;
    }
}

TEST_F(TextStreamTest, AnExactSpellingWinsOverOtherCases) {
    WriteFile("page", "lower");
    WriteFile("PAGE", "upper");
    TextStream stream;
    ASSERT_TRUE(stream.Open("PAGE"));
    EXPECT_EQ(stream.ReadChar(), 'u');
    // Opened again without a Close in between: the second file must replace the first.
    ASSERT_TRUE(stream.Open("page"));
    EXPECT_EQ(stream.ReadChar(), 'l');
}

TEST_F(TextStreamTest, OnlyTheFirst79BytesOfANameCountAndAZeroEndsIt) {
    const std::string name79(79, 'N');
    WriteFile(name79, "long");
    TextStream stream;
    EXPECT_TRUE(stream.Open(name79 + "IGNORED"));
    WriteFile("SHORT", "s");
    EXPECT_TRUE(stream.Open(std::string("SHORT\0MORE", 10)));
}

TEST_F(TextStreamTest, OpenFailsForWhatIsNoFile) {
    WriteFile("TEXTY/P1", "p");
    // Among these, "TEXTY" is a folder and "TEXTY\\P1\\X" treats a file as one.
    for (const std::string name : {"", "MISSING", "TEXTY\\", "TEXTY", "TEXTY\\\\P1", "TEXTY\\P1\\X",
                                   "\\TEXTY\\P1", "C:TEXTY\\P1", "..\\x"}) {
        TextStream stream;
        EXPECT_FALSE(stream.Open(name)) << name;
        EXPECT_FALSE(stream.IsOpen());
    }
}

TEST_F(TextStreamTest, ReadingOrClosingAStreamThatIsNotOpenIsARunTimeError) {
    TextStream stream;
    EXPECT_EQ(ExitCodeOf([&] { stream.ReadChar(); }), 104);
    EXPECT_EQ(host.standardOutput, "Runtime error 104 at 0001:0102.\n");
    // Cleared so that the next messages stand apart; the AtEnd message still comes before the one
    // for Close, hence the search for "103" below.
    host.standardOutput.clear();
    EXPECT_EQ(ExitCodeOf([&] { (void)stream.AtEnd(); }), 104);
    EXPECT_EQ(ExitCodeOf([&] { stream.Close(); }), 103);
    EXPECT_EQ(host.standardOutput.substr(host.standardOutput.find("103")), "103 at 0001:0147.\n");
}

// A read that the system fails is a run-time error with the system's error number, wherever
// the stream meets it: never the end of the file.
TEST_F(TextStreamTest, AFailedReadIsARunTimeErrorNeverTheEnd) {
    struct Case {
        const char* name;
        std::size_t bytesReadFirst;  // from the first buffer, before the reads fail
        int (*read)(TextStream&);
    };
    const Case cases[] = {
        {"ReadChar at the start", 0, [](TextStream& s) { return int{s.ReadChar()}; }},
        {"AtEnd at the start", 0, [](TextStream& s) { return int{s.AtEnd()}; }},
        {"ReadChar at a refill", TextStream::kBufferSize,
         [](TextStream& s) { return int{s.ReadChar()}; }},
        {"AtEnd at a refill", TextStream::kBufferSize,
         [](TextStream& s) { return int{s.AtEnd()}; }},
        {"BufferedBytes at a refill", TextStream::kBufferSize,
         [](TextStream& s) { return static_cast<int>(s.BufferedBytes().size()); }},
    };
    // Ten bytes more than a buffer, so that a refill has something left to fetch.
    WriteFile("F", std::string(TextStream::kBufferSize + 10, 'x'));
    for (const Case& c : cases) {
        host.standardOutput.clear();
        TextStream stream;
        ASSERT_TRUE(stream.Open("F"));
        // Reads must fail before the first buffer is filled in the cases at the start. In the
        // others exactly kBufferSize good reads use up that buffer first, so the call under test
        // is the one that needs the system again.
        if (c.bytesReadFirst == 0) MakeReadsFail(root / "F");
        for (std::size_t i = 0; i < c.bytesReadFirst; ++i) ASSERT_EQ(stream.ReadChar(), 'x');
        if (c.bytesReadFirst != 0) MakeReadsFail(root / "F");
        EXPECT_EQ(ExitCodeOf([&] { c.read(stream); }), 100) << c.name;
        EXPECT_EQ(host.standardOutput, "Runtime error 100 at 0001:0102.\n") << c.name;
    }
}

TEST(DosErrorNumber, MapsSystemErrorsToFamiliarNumbers) {
    EXPECT_EQ(DosErrorNumber(ENOENT), 2);
    EXPECT_EQ(DosErrorNumber(EACCES), 5);
    EXPECT_EQ(DosErrorNumber(EMFILE), 4);
    EXPECT_EQ(DosErrorNumber(EIO), 154);
    EXPECT_EQ(DosErrorNumber(ENOMEDIUM), 152);
    EXPECT_EQ(DosErrorNumber(EISDIR), 100);
}

}  // namespace
}  // namespace ctecka
