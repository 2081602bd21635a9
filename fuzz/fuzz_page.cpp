// The page renderer over a page file that is the fuzz input, in a book that holds small,
// huge-claiming, empty and missing pictures.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pages/page.h"
#include "support.h"

using namespace ctecka;
using namespace ctecka::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFolder folder;
    static const bool pictures = (WriteFixturePictures(folder), true);
    (void)pictures;
    ResetCore();
    folder.Write("MENU.BRT", std::string_view(reinterpret_cast<const char*>(data), size));
    RunLikeEntry([] { ShowPage("menu.brt"); });
    return 0;
}
