// ctecka-kit text: the text of one page, as its screen lays it out.

#include <iostream>

#include "kit/booktools/page_text.h"
#include "kit/kit_command.h"
#include "sources/source_options.h"

namespace ctecka::kit {
// The request and the source options are shared with the returned function because parsing fills
// them only after this function has ended.
std::function<int()> SetUpText(CLI::App& command) {
    auto request = std::make_shared<TextRequest>();
    auto source  = std::make_shared<sources::SourceOptions>();
    command
        .add_option(
            "PAGE", request->page,
            Translated("The page file; with --book, its name in the book (menu.brt, TEXTY\\P2)"))
        ->required();
    command.add_option(
        "--book", request->book,
        Translated(
            "The book's folder, or an archive or disk image holding it (default: the nearest "
            "folder above PAGE with a start page)"));
    sources::AddSourceOptions(command, *source, "--inside");
    command.add_flag("--links", request->links,
                     Translated("List the page's links instead: DIGIT TARGET"));
    return [request, source] {
        // A copy, so that putting the opened folder in place of the book's name leaves the parsed
        // request unchanged.
        TextRequest asked = *request;
        int code          = 0;
        // Declared outside the if so that it lives until the page has been shown, as asked.book
        // names the folder it opened. Without --book it stays empty and ShowPageText gets an empty
        // book.
        sources::OpenedBook opened;
        if (!asked.book.empty()) {
            opened = sources::OpenToolBook("ctecka-kit text", asked.book, *source, 2, code);
            if (code != 0) return code;
            asked.book = opened.folder;
        }
        const TextOutcome outcome = ShowPageText(asked, std::cout);
        // Flushed first, so that the page's text comes out ahead of the error message when both
        // streams go to the same place.
        std::cout << std::flush;
        if (!outcome.error.empty()) std::cerr << "ctecka-kit text: " << outcome.error << "\n";
        return outcome.exitCode;
    };
}

}  // namespace ctecka::kit
