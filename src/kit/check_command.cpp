// ctecka-kit check: what is broken in a book, found by reading it as the reader does; over a
// collection, one report of every book.

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "kit/booktools/book_check.h"
#include "kit/booktools/check_report.h"
#include "kit/booktools/collection_export.h"
#include "kit/booktools/page_text.h"
#include "kit/kit_command.h"
#include "sources/source_options.h"

namespace ctecka::kit {
namespace {

// Checks each book of the collection at `paths`; the exit code is the worst of the books'.
int CheckBooks(const std::vector<std::string>& paths, const sources::SourceOptions& source,
               bool json, bool strict) {
    const std::vector<std::string> found = FindBooks(paths);
    if (found.empty()) {
        std::cerr << "ctecka-kit check: no book found there\n";
        return 2;
    }
    std::vector<CheckedBook> books;
    // The worst code is simply the highest number: books ending with 1, 66 and 2 make the command
    // return 66.
    int worst = 0;
    Progress progress;
    for (const std::string& path : found) {
        int code = 0;
        const sources::OpenedBook opened =
            sources::OpenToolBook("ctecka-kit check", path, source, 2, code);
        // The entry is added before the outcome is looked at, so a book that cannot be opened
        // appears in the report as well. The reference holds until the next emplace_back, which
        // may move the entries.
        CheckedBook& book = books.emplace_back(CheckedBook{.path = path});
        // An unreadable book becomes a finding and the loop goes on; its code from OpenToolBook
        // still counts towards the worst.
        if (code != 0) {
            book.result.readable = false;
            book.result.findings.push_back({.kind = "book-unreadable", .message = opened.error});
        } else {
            book.result = CheckBook(opened.folder, progress);
            code        = CheckExitCode(book.result, strict);
        }
        worst = std::max(worst, code);
    }
    // The report is written once all books are checked, as the JSON form is a single object and
    // the text form ends with counts over the books.
    std::cout << (json ? FormatCollectionCheckJson(books) : FormatCollectionCheckText(books));
    return worst;
}

}  // namespace

// Parsing fills the shared values after this function has returned, and the returned function
// holds them until the check runs.
std::function<int()> SetUpCheck(CLI::App& command) {
    auto books  = std::make_shared<std::vector<std::string>>();
    auto json   = std::make_shared<bool>(false);
    auto strict = std::make_shared<bool>(false);
    auto source = std::make_shared<sources::SourceOptions>();
    // BOOK takes one or more paths; since it is required, the list has a first element when the
    // check runs.
    command
        .add_option("BOOK", *books,
                    Translated("The book's folder, or an archive or disk image holding it; several "
                               "books, or a folder of books, are checked as a collection"))
        ->required()
        ->expected(1, -1);
    command.add_flag("--json", *json, Translated("Write the findings as one JSON object"));
    command.add_flag("--strict", *strict, Translated("Exit with 1 on warnings too"));
    sources::AddSourceOptions(command, *source);
    command.footer(Translated(
        "Places are byte offsets in the file and screen cells (row and column from 0).\n"
        "A collection (several BOOKs, or a folder that holds no start page itself) is reported\n"
        "book by book, each line after its book's path, with the counts of books at the end;\n"
        "with --json as one object whose \"books\" are each book's report.\n"
        "Exit status: 0 when clean or with only warnings and notes, 1 with problems (with\n"
        "--strict, with warnings too), 2 when the book cannot be read, 66 when an archive or\n"
        "disk image unpacks past a limit; for a collection, the highest of its books'."));
    return [books, json, strict, source] {
        // The paths decide between the two forms of report. Past this line there is one book, so
        // the first path is the whole input.
        if (IsCollection(*books)) return CheckBooks(*books, *source, *json, *strict);
        const std::string& book = books->front();
        int code                = 0;
        const sources::OpenedBook opened =
            sources::OpenToolBook("ctecka-kit check", book, *source, 2, code);
        // Unlike in a collection, a book that cannot be opened gets no report on standard output
        // here, with --json neither; the code is returned as it is.
        if (code != 0) return code;
        Progress progress;
        const CheckResult result = CheckBook(opened.folder, progress);
        std::cout << (*json ? FormatCheckJson(result, book) : FormatCheckText(result));
        // --strict changes the exit code and not the report: a book with warnings alone prints the
        // same text and returns 1 instead of 0.
        return CheckExitCode(result, *strict);
    };
}

}  // namespace ctecka::kit
