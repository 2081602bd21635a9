// ctecka-kit check: what is broken in a book, found by reading it as the reader does.

#include <iostream>

#include "kit/booktools/book_check.h"
#include "kit/kit_command.h"

namespace ctecka::kit {
namespace {

std::function<int()> SetUpCheck(CLI::App& command) {
    auto book = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    command.add_option("BOOK", *book, "The book's folder")->required();
    command.add_flag("--json", *json, "Write the findings as one JSON object");
    command.footer(
        "Places are byte offsets in the file and screen cells (row and column from 0).\n"
        "Exit status: 0 when clean, 1 with problems, 2 when the book cannot be read.");
    return [book, json] {
        Progress progress;
        const CheckResult result = CheckBook(*book, progress);
        std::cout << (*json ? FormatCheckJson(result, *book) : FormatCheckText(result));
        return CheckExitCode(result);
    };
}

const KitCommandRegistration kCheck{
    {"check", "Reads a book as the reader does and reports what is broken in it", SetUpCheck}};

}  // namespace
}  // namespace ctecka::kit
