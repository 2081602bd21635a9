// The entry of the reader in the browser: the page puts the book's files into /book
// (reader_page.js: an exported book before main runs, the web app once a book is chosen); the
// reader runs on them, and again whenever the reader asks to read the book again.

#include <dirent.h>
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/browser/browser_host.h"
#include "hosts/browser/browser_keys.h"
#include "hosts/browser/page_parameters.h"
#include "hosts/browser/page_text.h"
#include "pages/page.h"
#include "reader/reader.h"
#include "runtime/book_files.h"
#include "runtime/book_layout.h"
#include "runtime/cp852.h"
#include "runtime/key_queue.h"
#include "runtime/machine.h"
#include "runtime/navigation.h"

EM_JS(void, JsShowMessage, (const char* utf8),
      { Module.cteckaPage.showMessage(UTF8ToString(utf8)); });

// 1 once the book's files are in /book, 0 when the page has said why they are not.
EM_ASYNC_JS(int, JsAwaitBook, (), { return await Module.cteckaPage.awaitBook(); });

EM_ASYNC_JS(void, JsAwaitReadAgain, (), { await Module.cteckaPage.readAgain(); });

namespace {

// Where the page puts the book.
constexpr const char* kBookFolder = "/book";

// The folder of the book's start page, beneath kBookFolder (ctecka_locate_book).
std::string bookRoot = kBookFolder;
// The name of the page shown, for ctecka_page_name.
std::string shownPageName;
// What the page drawn last drew, gathered through the page observer, and its text or the words
// of one of its links in UTF-8, for ctecka_page_text and ctecka_link_words.
ctecka::PageText drawnPage;
std::string drawnUtf8;

void ObservePage(const ctecka::PageEvent& event, void* context) {
    static_cast<ctecka::PageText*>(context)->Observe(event);
}

// Whether the reader would find its start page in `folder`, by its own open.
bool HoldsStartPage(const std::string& folder) {
    ctecka::BookFolder book;
    book.SetRoot(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int page = ctecka::OpenBookFile(book, ctecka::book::kStartFile);
    if (page >= 0) close(page);
    return page >= 0;
}

// The folders in `folder`, as the listing gives them.
std::vector<std::string> SubFolders(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (entry->d_type == DT_DIR && name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

void CollectStartPages(const std::string& folder, std::vector<std::string>& found) {
    if (HoldsStartPage(folder)) found.push_back(folder);
    for (const std::string& name : SubFolders(folder))
        CollectStartPages(folder + "/" + name, found);
}

}  // namespace

// Called by the web app once it has put a book's files into /book: finds the one folder there
// that holds a start page, as the native reader finds the book in an archive. Returns how many
// folders hold one; with exactly one, the reader reads it.
extern "C" EMSCRIPTEN_KEEPALIVE int ctecka_locate_book() {
    std::vector<std::string> found;
    CollectStartPages(kBookFolder, found);
    if (found.size() == 1) bookRoot = found.front();
    return static_cast<int>(found.size());
}

// For the page after each page shown: the links its digits follow, bit N for digit N.
extern "C" EMSCRIPTEN_KEEPALIVE int ctecka_page_links() {
    int links = 0;
    for (std::size_t digit = 0; digit < ctecka::machine.LinkTable.size(); ++digit) {
        if (ctecka::machine.LinkTable[digit].defined != 0) links |= 1 << digit;
    }
    return links;
}

// Where the page shown stands in the reader's history, and how many pages that holds.
extern "C" EMSCRIPTEN_KEEPALIVE int ctecka_history_shown() {
    return static_cast<int>(ctecka::machine.History.shown);
}
extern "C" EMSCRIPTEN_KEEPALIVE int ctecka_history_size() {
    return static_cast<int>(ctecka::machine.History.pages.size());
}

// The page shown as the address's page parameter names it, in UTF-8: its link target, empty for
// the start page.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ctecka_page_name() {
    using namespace ctecka;
    const PageHistory& history = machine.History;
    shownPageName.clear();
    if (history.shown < history.pages.size()) {
        const std::string name(history.pages[history.shown].View());
        const std::string prefix = book::kPagePrefix;
        if (name.starts_with(prefix)) shownPageName = Cp852ToUtf8(name.substr(prefix.size()));
    }
    return shownPageName.c_str();
}

// For the page's screen readers after each page shown: its text as drawn, in UTF-8.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ctecka_page_text() {
    drawnUtf8 = ctecka::Cp852ToUtf8(drawnPage.Text());
    return drawnUtf8.c_str();
}

// The words drawn after the definition of link `digit` on the page shown, else its target, in
// UTF-8.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ctecka_link_words(int digit) {
    const auto slot         = static_cast<std::size_t>(digit);
    const std::string words = drawnPage.LinkWords(slot);
    const bool named        = !words.empty() || slot >= ctecka::machine.LinkTable.size();
    drawnUtf8               = ctecka::Cp852ToUtf8(
                      named ? words : std::string(ctecka::machine.LinkTable[slot].target.View()));
    return drawnUtf8.c_str();
}

// Called by the page for the browser's Back and Forward: steps through the pages shown.
extern "C" EMSCRIPTEN_KEEPALIVE void ctecka_history_step(int step) {
    ctecka::RequestHistoryStep(ctecka::machine, step);
}

// Called by the page: a keydown. Returns 1 when the page should keep the browser from acting
// on the key, 2 when it asks for the full screen, 0 otherwise.
extern "C" EMSCRIPTEN_KEEPALIVE int ctecka_key_down(const char* code, const char* key, int shift,
                                                    int ctrl, int alt, int altGraph) {
    using namespace ctecka;
    const DomKeyResult result = TranslateDomKey({.code     = code,
                                                 .key      = key,
                                                 .shift    = shift != 0,
                                                 .ctrl     = ctrl != 0,
                                                 .alt      = alt != 0,
                                                 .altGraph = altGraph != 0});
    if (result.isBreak) NoteBreak(machine);
    for (const std::uint8_t byte : result.bytes) PostCharacterKey(machine, byte);
    if (result.historyStep != 0) RequestHistoryStep(machine, result.historyStep);
    if (result.fullScreen) return 2;
    return result.handled ? 1 : 0;
}

// Called by the page: one of its on-screen keys, a digit or Esc.
extern "C" EMSCRIPTEN_KEEPALIVE void ctecka_screen_key(int byte) {
    ctecka::PostCharacterKey(ctecka::machine, static_cast<std::uint8_t>(byte));
}

int main(int argc, char** argv) {
    using namespace ctecka;
    // The page has said why already.
    if (JsAwaitBook() == 0) return 2;
    const PageParameters parameters = ParsePageParameters(argc > 1 ? argv[1] : "");
    if (!parameters.error.empty()) {
        JsShowMessage(("The address does not say what to read: " + parameters.error).c_str());
        return 2;
    }
    auto host   = std::make_unique<BrowserHost>(machine);
    wiring.host = host.get();
    for (bool first = true;; first = false) {
        ResetMachine();
        drawnPage = PageText{};
        SetPageObserver(ObservePage, &drawnPage);
        if (!OpenBookRoot(bookRoot)) {
            JsShowMessage("The book could not be loaded into the page.");
            return 2;
        }
        // Reading again starts at the start page, without the address's page and keys.
        if (first && !parameters.page.empty()) RequestPage(machine, parameters.page);
        host->BeginRun(parameters.pauses, first ? parameters.keys : std::vector<ScriptKey>{});
        if (first) host->CountFirstPauseFromRequest();
        RunReaderToExitCode();
        JsAwaitReadAgain();
    }
}
