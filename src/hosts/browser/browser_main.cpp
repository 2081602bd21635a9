// The entry of the reader in the browser: the page has put the book's files into /book before
// main runs (reader_page.js); the reader runs on them, and again whenever the reader asks to
// read the book again.

#include <emscripten.h>

#include <memory>
#include <string>

#include "hosts/browser/browser_host.h"
#include "hosts/browser/browser_keys.h"
#include "hosts/browser/page_parameters.h"
#include "reader/reader.h"
#include "runtime/book_files.h"
#include "runtime/key_queue.h"
#include "runtime/machine.h"
#include "runtime/navigation.h"

EM_JS(void, JsShowMessage, (const char* utf8),
      { Module.cteckaPage.showMessage(UTF8ToString(utf8)); });

EM_JS(int, JsBookLoaded, (), { return Module.cteckaPage.bookLoaded() ? 1 : 0; });

EM_ASYNC_JS(void, JsAwaitReadAgain, (), { await Module.cteckaPage.readAgain(); });

namespace {

// Where the page puts the book.
constexpr const char* kBookFolder = "/book";

}  // namespace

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
    if (JsBookLoaded() == 0) return 2;
    const PageParameters parameters = ParsePageParameters(argc > 1 ? argv[1] : "");
    if (!parameters.error.empty()) {
        JsShowMessage(("The address does not say what to read: " + parameters.error).c_str());
        return 2;
    }
    auto host   = std::make_unique<BrowserHost>(machine);
    wiring.host = host.get();
    for (bool first = true;; first = false) {
        ResetMachine();
        if (!OpenBookRoot(kBookFolder)) {
            JsShowMessage("The book could not be loaded into the page.");
            return 2;
        }
        // Reading again starts at the start page, without the address's page and keys.
        if (first && !parameters.page.empty()) RequestPage(machine, parameters.page);
        host->BeginRun(parameters.pauses, first ? parameters.keys : std::vector<ScriptKey>{});
        RunReaderToExitCode();
        JsAwaitReadAgain();
    }
}
