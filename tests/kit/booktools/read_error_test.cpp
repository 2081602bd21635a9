// A file of the book that the system fails to read is reported by every book tool as a read
// error, with the system's reason and exit code 2: never as a short file, never as a problem of
// the book.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "kit/booktools/book_check.h"
#include "kit/booktools/book_export.h"
#include "kit/booktools/page_text.h"
#include "kit/booktools/watched_run.h"
#include "runtime/book_files.h"
#include "runtime/machine.h"
#include "support/book_fixture.h"

namespace ctecka::testing {
namespace {

// Passes every stream event on to the run's own observer, and makes the reads of the file the
// reader opens as `name` fail as soon as it is open.
struct FailingReads {
    StreamObserver next        = nullptr;
    void* nextContext          = nullptr;
    std::string name           = {};
    std::filesystem::path book = {};
};

void ObserveAndFail(const StreamEvent& event, void* context) {
    const auto* failing = static_cast<FailingReads*>(context);
    failing->next(event, failing->nextContext);
    if (event.kind == StreamEvent::Kind::Opened && event.name == failing->name) {
        MakeReadsFail(failing->book / ResolveBookName(event.name));
    }
}

// What a tool made of the book.
struct ToolOutcome {
    int exitCode = 0;
    std::string message{};             // the read error as the tool gives it
    std::vector<std::string> kinds{};  // check: the kinds of its findings
};

class ReadErrorTest : public BookTest {
  protected:
    ReadErrorTest() {
        WriteStartUpFiles();
        WriteFile("MENU.BRT", "Menu#t1P2##oPIC#0#0#");
        WriteFile("TEXTY/P2", "Strana dva");
        WriteFile("OBRAZKY/PIC", PictureFile(2, 2, {1, 2, 3, 4}));
    }

    // Runs `tool` in a watched run in which every read of `name` fails.
    template <typename Tool>
    ToolOutcome WithReadsFailing(const std::string& name, Tool&& tool) {
        kit::WatchedRun run;
        FailingReads failing{wiring.streamObserver, wiring.streamObserverContext, name, root};
        SetStreamObserver(ObserveAndFail, &failing);
        return tool(run);
    }

    kit::Progress quiet{false, stderr};
};

ToolOutcome CheckIn(kit::WatchedRun& run, const std::string& book, kit::Progress& progress) {
    const kit::CheckResult result = kit::CheckBook(run, book, progress);
    ToolOutcome outcome{.exitCode = kit::CheckExitCode(result)};
    for (const kit::Finding& finding : result.findings) {
        outcome.kinds.push_back(finding.kind);
        if (finding.kind == "read-error") outcome.message = finding.file + ": " + finding.message;
    }
    return outcome;
}

TEST_F(ReadErrorTest, CheckReportsTheFileItCannotRead) {
    struct Case {
        const char* name;  // as the reader opens it
        const char* message;
    };
    const Case cases[] = {
        {"FONTY.OBR", "FONTY.OBR: cannot read FONTY.OBR: Is a directory"},
        {"GRAFIKA.PAL", "GRAFIKA.PAL: cannot read GRAFIKA.PAL: Is a directory"},
        {"TEXTY\\P2", "TEXTY/P2: cannot read TEXTY\\P2: Is a directory"},
        {"OBRAZKY\\PIC", "OBRAZKY/PIC: cannot read OBRAZKY\\PIC: Is a directory"},
    };
    for (const Case& c : cases) {
        const ToolOutcome outcome = WithReadsFailing(
            c.name, [&](kit::WatchedRun& run) { return CheckIn(run, root.string(), quiet); });
        EXPECT_EQ(outcome.exitCode, 2) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        for (const char* wrong :
             {"font-short", "palette-short", "picture-short", "reader-ends", "unreached-picture"}) {
            EXPECT_EQ(std::count(outcome.kinds.begin(), outcome.kinds.end(), wrong), 0)
                << c.name << ": " << wrong;
        }
    }
}

TEST_F(ReadErrorTest, TextAndExportEndWithTheReadError) {
    struct Case {
        const char* tool;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"text", "TEXTY\\P2", "cannot read TEXTY\\P2: Is a directory"},
        {"export", "FONTY.OBR", "cannot read FONTY.OBR: Is a directory"},
        {"export", "TEXTY\\P2", "cannot read TEXTY\\P2: Is a directory"},
        {"export", "OBRAZKY\\PIC", "cannot read OBRAZKY\\PIC: Is a directory"},
    };
    for (const Case& c : cases) {
        const ToolOutcome outcome = WithReadsFailing(c.name, [&](kit::WatchedRun& run) {
            if (std::string_view(c.tool) == "text") {
                std::ostringstream text;
                const kit::TextOutcome shown =
                    kit::ShowPageText(run, {.page = "TEXTY\\P2", .book = root.string()}, text);
                return ToolOutcome{.exitCode = shown.exitCode, .message = shown.error};
            }
            const kit::ExportResult written =
                kit::ExportBook(run, root.string(), (root / "site").string(), quiet);
            return ToolOutcome{.exitCode = written.exitCode, .message = written.error};
        });
        EXPECT_EQ(outcome.exitCode, 2) << c.tool << " " << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.tool << " " << c.name;
    }
}

}  // namespace
}  // namespace ctecka::testing
