// Following links thousands of times: the open descriptors and the heap stay exactly as they
// were after the first few pages.

#include <malloc.h>

#include <filesystem>
#include <vector>

#include "reader/reader.h"
#include "runtime/keyboard.h"
#include "runtime/machine.h"
#include "runtime/text_stream.h"
#include "support/book_fixture.h"

namespace ctecka::testing {
namespace {

namespace fs = std::filesystem;

long OpenDescriptors() {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// Presses 1 `presses` times, then Esc, and notes at every key wait what is in use. Records
// nothing else, so that its own memory does not grow with the run.
class MeasuringHost : public Host {
  public:
    explicit MeasuringHost(int pressCount) : presses(pressCount) {
        descriptors.reserve(static_cast<std::size_t>(presses) + 1);
        heapInUse.reserve(static_cast<std::size_t>(presses) + 1);
    }
    bool ShowGraphicsMode() override { return true; }
    void ShowTextMode() override {}
    void WaitForKey() override {
        descriptors.push_back(OpenDescriptors());
        heapInUse.push_back(mallinfo2().uordblks);
        PostCharacterKey(machine, static_cast<int>(descriptors.size()) <= presses ? '1' : 27);
    }
    void Sleep(unsigned milliseconds) override { (void)milliseconds; }
    void WriteConsoleText(std::string_view utf8) override { (void)utf8; }
    void WriteStandardOutput(std::string_view text) override { (void)text; }

    int presses;
    std::vector<long> descriptors;
    std::vector<std::size_t> heapInUse;
};

class LinkResourcesTest : public BookTest {};

TEST_F(LinkResourcesTest, FollowingALinkThousandsOfTimesKeepsFilesAndMemoryFlat) {
    WriteStartUpFiles();
    WriteFile("MENU.BRT", "#t1SELF#start");
    // The page links to itself and draws a picture, a missing-pixel picture and some text.
    WriteFile("TEXTY/SELF", "#t1self##oP#10#20##oSHORT#0#0#Page text#e#t2x#");
    WriteFile("OBRAZKY/P", PictureFile(2, 2, {5, 0, 7, 8}));
    WriteFile("OBRAZKY/SHORT", PictureFile(300, 300, {1, 2, 3}));
    constexpr int kPresses = 3000;
    MeasuringHost measuring(kPresses);
    wiring.host = &measuring;
    SetStreamObserver(nullptr, nullptr);  // the fixture's host would record every open
    const long before = OpenDescriptors();
    const int code    = RunReaderToExitCode();
    wiring.host       = &host;

    EXPECT_EQ(code, 0);
    ASSERT_EQ(measuring.descriptors.size(), static_cast<std::size_t>(kPresses) + 1);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(OpenStreamCount(), 0);
    // At every key wait no file is open: the same descriptors as before the run.
    EXPECT_EQ(std::count(measuring.descriptors.begin(), measuring.descriptors.end(), before),
              kPresses + 1);
    // The heap in use after a few pages is the heap in use after thousands. (The sanitizers
    // bring their own allocator, which this count does not see; it is then 0 throughout.)
    const std::size_t settled = measuring.heapInUse[10];
    EXPECT_EQ(std::count(measuring.heapInUse.begin() + 10, measuring.heapInUse.end(), settled),
              kPresses + 1 - 10);
}

}  // namespace
}  // namespace ctecka::testing
