/*
 * Gathers what the reader's code reports about itself into one WatchedRun, and turns an early end
 * of that code into a value a tool can report. The constructor registers four callbacks with the
 * run as their context: page events and pictures go on to the page watcher, while palette events,
 * failed opens and failed reads stay in the run's fields. RunCatchingEnd clears the two failure
 * fields before a piece of the reader's code runs, and StoppedWith reads them back when that piece
 * ends the program.
 */
#include "kit/booktools/watched_run.h"

#include <cstring>

#include "l10n/translate.h"
#include "runtime/book_files.h"
#include "runtime/cp852.h"
#include "runtime/text_stream.h"

namespace ctecka::kit {
namespace {

void RecordPageEvent(const PageEvent& event, void* context) {
    auto* run = static_cast<WatchedRun*>(context);
    if (run->pageWatcher == nullptr) return;
    run->pageWatcher->Event({.kind    = event.kind,
                             .offset  = event.offset,
                             .column  = event.column,
                             .row     = event.row,
                             .code    = event.code,
                             .pastEnd = event.pastEnd,
                             .text    = std::string(event.text),
                             .x       = event.x,
                             .y       = event.y});
}

// The list grows until a caller cuts it: CheckStartUpFiles clears it between two palette files,
// and ReadAfresh shrinks it back to its earlier length.
void RecordPaletteEvent(const PaletteEvent& event, void* context) {
    static_cast<WatchedRun*>(context)->paletteEvents.push_back(event);
}

void RecordPicture(const PictureEvent& event, void* context) {
    auto* run = static_cast<WatchedRun*>(context);
    if (run->pageWatcher == nullptr) return;
    run->pageWatcher->Picture({.name        = std::string(event.name),
                               .x           = event.x,
                               .y           = event.y,
                               .width       = event.width,
                               .height      = event.height,
                               .headerBytes = event.headerBytes,
                               .pixelBytes  = event.pixelBytes,
                               .ranOut      = event.ranOut});
}

void RecordStreamEvent(const StreamEvent& event, void* context) {
    auto* run = static_cast<WatchedRun*>(context);
    switch (event.kind) {
        case StreamEvent::Kind::Opened:
            run->openFiles[event.stream] = std::string(event.name);
            break;
        case StreamEvent::Kind::OpenFailed:
            run->lastFailedOpen = std::string(event.name);
            break;
        case StreamEvent::Kind::Closed:
            run->openFiles.erase(event.stream);
            break;
        case StreamEvent::Kind::ReadFailed:
            // The name is the one stored when this stream was opened; a stream without an entry
            // gets an empty name.
            run->lastReadFailure = ReadFailure{run->openFiles[event.stream], event.error};
            break;
    }
}

}  // namespace

void ToolHost::WaitForKey() {
    // RunCatchingEnd reports this as a ReaderStop with exit code 0, so reaching a key wait counts
    // as a stop and not as a return.
    ExitProgram(0);
}

// The wiring and the four observers keep plain pointers into this object, which is why a run
// cannot be copied.
WatchedRun::WatchedRun() {
    wiring.host = &host;
    SetPageObserver(RecordPageEvent, this);
    SetPaletteObserver(RecordPaletteEvent, this);
    SetPictureObserver(RecordPicture, this);
    SetStreamObserver(RecordStreamEvent, this);
}

WatchedRun::~WatchedRun() = default;

std::string ReadFailure::Message() const {
    return Filled(Translated("cannot read %s: %s"), Cp852ToCaretUtf8(name).c_str(),
                  std::strerror(error));
}

std::string ReaderStop::Summary() const {
    std::string line;
    for (const char c : message) {
        if (c != '\n') {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            // A line break becomes one space, and none at the start or after a space: "\nNo
            // file\n\nPIC\n" comes out as "No file PIC", its last space removed below.
            line += ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

bool WatchedRun::OpenBook(const std::string& bookPath) {
    if (!OpenBookRoot(bookPath)) return false;
    // The book does not change while a tool reads it: each folder is listed once.
    wiring.book.keepListings = true;
    return true;
}

// The two sizes are the text lengths from before the piece ran, so the message holds what this
// piece wrote, console text first whatever the order of writing.
ReaderStop StoppedWith(WatchedRun& run, int exitCode, std::size_t consoleBefore,
                       std::size_t outputBefore) {
    // The reader would have ended here; the tool goes on with the next piece of the book.
    machine.SharedStream.Abandon();
    run.openFiles.clear();  // every stream of the piece has been abandoned
    return {.exitCode    = exitCode,
            .failedOpen  = run.lastFailedOpen,
            .readFailure = run.lastReadFailure,
            .message     = run.host.console.substr(consoleBefore) +
                       run.host.standardOutput.substr(outputBefore)};
}

}  // namespace ctecka::kit
