// A run-time error: its line on standard output as the DOS program printed it, and the exit
// code it ends the run with.

#include "runtime/exit.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_host.h"

namespace ctecka {
namespace {

using testing::ExitCodeOf;
using testing::FakeHost;

TEST(RunTimeError, PrintsItsNumberAndPlaceThenEndsTheRunWithTheNumber) {
    struct Case {
        int number;
        ErrorPlace place;
        std::string line;
    };
    for (const Case& c : {Case{104, {0x0001, 0x0102}, "Runtime error 104 at 0001:0102.\n"},
                          {2, {0xABCD, 0x00EF}, "Runtime error 002 at ABCD:00EF.\n"},
                          {0, {0, 0}, "Runtime error 000 at 0000:0000.\n"},
                          {1150, {0xFFFF, 0xF00D}, "Runtime error 150 at FFFF:F00D.\n"},
                          {-5, {0x1000, 0x0A0B}, "Runtime error -05 at 1000:0A0B.\n"},
                          {-123, {0x0010, 0x0100}, "Runtime error -123 at 0010:0100.\n"}}) {
        FakeHost host;
        EXPECT_EQ(ExitCodeOf([&] { RunTimeError(c.number, c.place); }), c.number) << c.line;
        EXPECT_EQ(host.standardOutput, c.line);
    }
}

}  // namespace
}  // namespace ctecka
