/*
 * Checks how text is changed on its way to the console: code page 852 bytes become UTF-8, control
 * bytes become caret notation, and a written line gains a line feed. The conversion tests need no
 * host, while the writing tests read back what a FakeHost collected.
 */
#include "runtime/console.h"
#include "runtime/cp852.h"

#include <gtest/gtest.h>

#include "runtime/keyboard.h"
#include "runtime/machine.h"
#include "support/fake_host.h"

namespace ctecka {
namespace {

TEST(ConsoleText, ShowsCodePage852AsUtf8) {
    // "Příliš žluťoučký kůň" in code page 852.
    EXPECT_EQ(ConsoleText("P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC k\x85\xE5"),
              "Příliš žluťoučký kůň");
    EXPECT_EQ(ConsoleText("\xB5\xD6\x90\xE9\xDE\xE0\xB7\xE6\xAC\xFC\xA6\xED"), "ÁÍÉÚŮÓĚŠČŘŽÝ");
    EXPECT_EQ(ConsoleText("\xFF\xFE\x80"), "\u00A0■Ç");
}

TEST(ConsoleText, ShowsControlBytesInCaretNotation) {
    // The caret form flips bit 6 of the byte: 0x0D gives 0x4D, an M, and 0x7F gives 0x3F, the
    // question mark.
    EXPECT_EQ(ConsoleText("A\rB\nC\x1B[2J\x7F"), "A^MB^JC^[[2J^?");
    EXPECT_EQ(ConsoleText(std::string("\0\x01\x1A\x1F", 4)), "^@^A^Z^_");
    EXPECT_EQ(ConsoleText("TEXTY\\P2 ~"), "TEXTY\\P2 ~");
}

TEST(ConsoleText, MapsEveryHighByteToOneCharacter) {
    for (int byte = 128; byte < 256; ++byte) {
        const char32_t c = Cp852ToUnicode(static_cast<unsigned char>(byte));
        EXPECT_GE(c, 0xA0u) << byte;
    }
    EXPECT_EQ(Cp852ToUnicode(0xD8), U'ě');
    EXPECT_EQ(Cp852ToUnicode(0xD4), U'ď');
}

TEST(ConsoleWriteLine, EndsEachLineWithLineFeed) {
    testing::FakeHost host;
    ConsoleWriteLine("CHYBA! x");
    ConsoleWriteLine("");
    EXPECT_EQ(host.ConsoleOutput(), "CHYBA! x\n\n");
}

TEST(ConsoleWriteLine, ActsOnANotedBreakInsteadOfWriting) {
    testing::FakeHost host;
    // Without a waiting key the final check would pass even if the break left the queue alone.
    PostCharacterKey(machine, '3');
    NoteBreak(machine);
    EXPECT_EQ(testing::ExitCodeOf([] { ConsoleWriteLine("never shown"); }), 255);
    EXPECT_EQ(host.ConsoleOutput(), "^C\n");
    EXPECT_TRUE(machine.KeyQueue.empty());
}

}  // namespace
}  // namespace ctecka
