// ctecka --watch without a window: which changes of a book draw the page shown again.

#include "hosts/window/live_preview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "hosts/window/preview_status.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"

namespace ctecka {
namespace {

namespace fs = std::filesystem;

TEST(WatchKey, NamesAFileAsTheBookSearchMatchesIt) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"TEXTY\\P2", "TEXTY/P2"},
        {"texty/p2", "TEXTY/P2"},
        {"TEXTY\\..\\menu.brt", "MENU.BRT"},
        {"obrazky\\.\\sub\\Pic", "OBRAZKY/SUB/PIC"},
        {"..\\..\\x", "X"},
        {"FONT.PAL", "FONT.PAL"},
    };
    for (const auto& c : cases) EXPECT_EQ(WatchKey(c.name), c.key) << c.name;
}

class LivePreviewTest : public ::testing::Test {
  protected:
    LivePreviewTest()
        : book(fs::temp_directory_path() / ("ctecka-live-" + std::to_string(getpid()))) {
        fs::remove_all(book);
        fs::create_directories(book / "texty");
        fs::create_directories(book / "OBRAZKY");
        for (const char* file : {"FONT.PAL", "GRAFIKA.PAL", "FONTY.OBR", "MENU.BRT", "texty/P1",
                                 "texty/P2", "OBRAZKY/pic"}) {
            std::ofstream(book / file) << "x";
        }
        wired.live.active = true;
        preview.emplace(served, wired, book.string(), [this] {
            const std::lock_guard lock(mutex);
            woken = true;
            wake.notify_all();
        });
    }
    ~LivePreviewTest() override { fs::remove_all(book); }

    // The reader opening a file, as its streams tell their observer.
    void Opens(std::string_view name, StreamEvent::Kind kind = StreamEvent::Kind::Opened) {
        wired.streamObserver({kind, name, nullptr}, wired.streamObserverContext);
    }
    // Changes `file` and waits for the watch to wake the host; whether a redraw was asked for.
    bool RedrawAfter(const std::function<void()>& change) {
        served.PageRequests.clear();
        std::unique_lock lock(mutex);
        woken = false;
        change();
        if (!wake.wait_for(lock, std::chrono::seconds(30), [&] { return woken; })) {
            ADD_FAILURE() << "the watch never woke the host";
            return false;
        }
        lock.unlock();
        const bool asked = preview->TakeChanges();
        EXPECT_EQ(asked, served.PageRequests.size() == 1 &&
                             served.PageRequests.front().kind == PageRequestKind::Redraw);
        return asked;
    }
    std::function<void()> Touch(const std::string& file) {
        return [this, file] { std::ofstream(book / file) << "changed"; };
    }

    fs::path book;
    Machine served;
    Wiring wired;
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    std::optional<LivePreview> preview;
};

TEST_F(LivePreviewTest, OnlyTheFilesOfThePageShownThePalettesAndTheFontDrawItAgain) {
    ASSERT_EQ(preview->Error(), "");
    Opens("TEXTY\\P1");
    Opens("OBRAZKY\\PIC");
    Opens("OBRAZKY\\GONE", StreamEvent::Kind::OpenFailed);
    preview->PageShown();
    EXPECT_FALSE(RedrawAfter(Touch("texty/P2"))) << "another page";
    EXPECT_TRUE(RedrawAfter(Touch("texty/P1")));
    EXPECT_TRUE(RedrawAfter(Touch("OBRAZKY/pic")));
    EXPECT_TRUE(RedrawAfter(Touch("OBRAZKY/GONE"))) << "a picture that was missing comes";
    EXPECT_TRUE(RedrawAfter(Touch("GRAFIKA.PAL")));
    EXPECT_TRUE(RedrawAfter(Touch("FONTY.OBR")));
    EXPECT_TRUE(RedrawAfter([this] { fs::remove(book / "texty" / "P1"); }));
    // A folder made later is watched as well, once the watch has seen it made.
    fs::create_directories(book / "texty" / "new");
    {
        const std::lock_guard lock(mutex);
        woken = false;
    }
    bool seen = false;
    for (int tries = 0; tries < 150 && !seen; ++tries) {
        std::ofstream(book / "texty" / "new" / "P3") << "x";
        std::unique_lock lock(mutex);
        seen = wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return woken; });
    }
    ASSERT_TRUE(seen) << "a file in the new folder was never seen";
    EXPECT_FALSE(preview->TakeChanges()) << "not a file of the page shown";
    Opens("TEXTY\\NEW\\P3");
    preview->PageShown();
    EXPECT_TRUE(RedrawAfter(Touch("texty/new/P3")));
    EXPECT_FALSE(RedrawAfter(Touch("texty/P1"))) << "no longer the page shown";
}

TEST_F(LivePreviewTest, ARedrawThatFailedIsNotedForTheTitle) {
    EXPECT_EQ(preview->TitleNote(), "");
    wired.live.failure = "CHYBA! Soubor OBRAZKY\\\x85 nelze otevrit!";
    EXPECT_EQ(preview->TitleNote(), "CHYBA! Soubor OBRAZKY\\\xC5\xAF nelze otevrit!");
}

// The preview's note on its latest build of the book: read as it changes, one line of it, shown
// before a failed redraw's reason; gone with the file. No redraw is asked for.
TEST_F(LivePreviewTest, ThePreviewsNoteOnItsBuildIsNotedForTheTitle) {
    const fs::path note = book / kPreviewStatusName;
    // Written beside the book and renamed into it, so that the rename is all the watch sees.
    const fs::path written = book.string() + "-note.new";
    const auto save        = [&](const std::string& text) {
        return [&, text] {
            std::ofstream(written) << text;
            fs::rename(written, note);
        };
    };
    EXPECT_FALSE(RedrawAfter(save("Build failed: MENU.BRT:2:3: a fault\nmore\n")));
    EXPECT_EQ(preview->TitleNote(), "Build failed: MENU.BRT:2:3: a fault");
    wired.live.failure = "CHYBA! Nenalezen soubor FONT.PAL!";
    EXPECT_EQ(preview->TitleNote(),
              "Build failed: MENU.BRT:2:3: a fault - CHYBA! Nenalezen soubor FONT.PAL!");
    wired.live.failure.clear();
    EXPECT_FALSE(RedrawAfter(save("Sestaven\xC3\xAD selhalo: \x1b[31m")));
    EXPECT_EQ(preview->TitleNote(), "Sestaven\xC3\xAD selhalo: ^[[31m") << "as outside text shows";
    EXPECT_FALSE(RedrawAfter([&] { fs::remove(note); }));
    EXPECT_EQ(preview->TitleNote(), "");
    // Only a file of its own is read: not what a link leads to.
    std::ofstream(book / "elsewhere") << "not a note";
    EXPECT_FALSE(RedrawAfter([&] {
        fs::create_symlink(book / "elsewhere", book / "link");
        fs::rename(book / "link", note);
    }));
    EXPECT_EQ(preview->TitleNote(), "");
}

}  // namespace
}  // namespace ctecka
