// A break or a close of the window noticed while a page is drawn ends the run at the next file
// operation, as DOS looks for Ctrl-Break at its calls, however much of the page is left.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "runtime/key_queue.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"

namespace ctecka::testing {
namespace {

const std::string kPictureOpened = "open OBRAZKY\\BIG";

// A start page of 5000 directives that each draw the same picture.
class BreakDuringPageTest : public BookTest {
  protected:
    static constexpr int kDirectives = 5000;

    BreakDuringPageTest() {
        WriteStartUpFiles();
        WriteFile("OBRAZKY/BIG", PictureFile(64, 64, std::vector<std::uint8_t>(64 * 64, 30)));
        WritePage(kDirectives);
    }

    void WritePage(int directives) {
        std::string page;
        for (int i = 0; i < directives; ++i) page += "#oBIG#0#0#";
        WriteFile("MENU.BRT", page);
    }

    // The run with the host polled at every file operation; `onOpens` is called by the poll at
    // which the picture has been opened `opens` times.
    int RunNotingAt(int opens, const std::function<void()>& onOpens) {
        ResetMachine();
        host.events.clear();
        wiring.hostPollInterval = {};
        std::size_t scanned     = 0;
        int seen                = 0;
        host.onPoll             = [&] {
            for (; scanned < host.events.size(); ++scanned) {
                if (host.events[scanned] == kPictureOpened && ++seen == opens) onOpens();
            }
        };
        const int code = RunReaderToExitCode();
        host.onPoll    = nullptr;
        return code;
    }

    [[nodiscard]] int PictureOpens() const {
        return static_cast<int>(std::count(host.events.begin(), host.events.end(), kPictureOpened));
    }
};

TEST_F(BreakDuringPageTest, ABreakOrACloseNotedAtAPollEndsThePageAtTheNextFileOperation) {
    struct Case {
        const char* what;
        void (*note)(Machine&);
        int exitCode;
        std::vector<std::string> eventsAfter;  // what the host sees after the poll that noted it
        VideoMode modeAfter;
    };
    const Case cases[] = {
        {"break", NoteBreak, 255, {"console ^C\n"}, VideoMode::Graphics},
        {"close", NoteClose, 0, {"text"}, VideoMode::Text},
    };
    for (const Case& c : cases) {
        std::size_t eventsAtNote = 0;
        const int code           = RunNotingAt(100, [&] {
            c.note(machine);
            eventsAtNote = host.events.size();
        });
        EXPECT_EQ(code, c.exitCode) << c.what;
        // Noted at the poll of the 100th picture's first read: that read and everything after
        // it are never made.
        EXPECT_EQ(PictureOpens(), 100) << c.what;
        ASSERT_GT(eventsAtNote, 0u) << c.what;
        EXPECT_EQ(std::vector<std::string>(host.events.begin() + static_cast<long>(eventsAtNote),
                                           host.events.end()),
                  c.eventsAfter)
            << c.what;
        EXPECT_EQ(machine.CurrentVideoMode, c.modeAfter) << c.what;
        EXPECT_EQ(host.keyWaits, 0) << c.what;
        EXPECT_EQ(OpenStreamCount(), 0) << c.what;
    }
}

// A break noted away from the polls (the terminal's Ctrl+C, noted by a thread of the host) is
// acted on at the next file operation too, though the host is not due to be polled again.
TEST_F(BreakDuringPageTest, ABreakNotedBetweenPollsEndsThePageAtTheNextFileOperation) {
    struct Count {
        int opens = 0;
    } count;
    SetStreamObserver(
        [](const StreamEvent& event, void* context) {
            auto* seen = static_cast<Count*>(context);
            if (event.kind == StreamEvent::Kind::Opened && event.name == "OBRAZKY\\BIG" &&
                ++seen->opens == 100) {
                NoteBreak(machine);
            }
        },
        &count);
    wiring.hostPollInterval = std::chrono::hours(1);
    EXPECT_EQ(RunReaderToExitCode(), 255);
    EXPECT_EQ(count.opens, 100);
    EXPECT_TRUE(host.ConsoleOutput().ends_with("Inicializuji ...\n^C\n")) << host.ConsoleOutput();
    EXPECT_EQ(host.polls, 1);
    EXPECT_EQ(OpenStreamCount(), 0);
}

// The host is polled at the first file operation and then once its interval has passed since
// the last poll: never more often, however many files are read.
TEST_F(BreakDuringPageTest, TheHostIsPolledAtMostOncePerInterval) {
    WritePage(50);
    wiring.hostPollInterval = std::chrono::hours(1);
    EXPECT_EQ(RunReaderToExitCode(), 0);
    EXPECT_EQ(PictureOpens(), 50);
    EXPECT_EQ(host.polls, 1);

    ResetMachine();
    host.events.clear();
    host.polls              = 0;
    wiring.hostPollInterval = {};
    EXPECT_EQ(RunReaderToExitCode(), 0);
    // At least every open and the read after it: start-up's files and the page's pictures.
    EXPECT_GE(host.polls, 2 * static_cast<int>(host.EventsStartingWith("open ").size()));
}

}  // namespace
}  // namespace ctecka::testing
