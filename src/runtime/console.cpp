#include "runtime/console.h"

#include "runtime/cp852.h"
#include "runtime/host.h"
#include "runtime/keyboard.h"

namespace ctecka {

std::string ConsoleText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 32 || byte == 127) {
            out.push_back('^');
            out.push_back(static_cast<char>(byte ^ 0x40));
        } else {
            AppendUtf8(out, Cp852ToUnicode(byte));
        }
    }
    return out;
}

void ConsoleWriteLine(std::string_view bytes) {
    ActOnNotedBreak();
    ActiveHost().WriteConsoleText(ConsoleText(bytes) + "\n");
}

}  // namespace ctecka
