// ctecka-kit check: what is broken in a book, found by reading it as the reader does.

#include <iostream>

#include "kit/booktools/book_check.h"
#include "kit/kit_command.h"
#include "sources/source_options.h"

namespace ctecka::kit {
std::function<int()> SetUpCheck(CLI::App& command) {
    auto book   = std::make_shared<std::string>();
    auto json   = std::make_shared<bool>(false);
    auto strict = std::make_shared<bool>(false);
    auto source = std::make_shared<sources::SourceOptions>();
    command
        .add_option("BOOK", *book,
                    Translated("The book's folder, or an archive or disk image holding it"))
        ->required();
    command.add_flag("--json", *json, Translated("Write the findings as one JSON object"));
    command.add_flag("--strict", *strict, Translated("Exit with 1 on warnings too"));
    sources::AddSourceOptions(command, *source);
    command.footer(Translated(
        "Places are byte offsets in the file and screen cells (row and column from 0).\n"
        "Exit status: 0 when clean or with only warnings and notes, 1 with problems (with\n"
        "--strict, with warnings too), 2 when the book cannot be read, 66 when an archive or\n"
        "disk image unpacks past a limit."));
    return [book, json, strict, source] {
        int code = 0;
        const sources::OpenedBook opened =
            sources::OpenToolBook("ctecka-kit check", *book, *source, 2, code);
        if (code != 0) return code;
        Progress progress;
        const CheckResult result = CheckBook(opened.folder, progress);
        std::cout << (*json ? FormatCheckJson(result, *book) : FormatCheckText(result));
        return CheckExitCode(result, *strict);
    };
}

}  // namespace ctecka::kit
