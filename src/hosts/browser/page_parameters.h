#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/key_script.h"

namespace ctecka {

// What the reader page is told after the "#" of its address, e.g.
// "page=DVE&keys=3%201&pauses=0": the parameters never reach a server.
struct PageParameters {
    // The page to start on after the normal start-up, as a link's target (code page 852
    // bytes); the reader opens "TEXTY\" and this. Empty for the start page alone.
    std::string page;
    // Keys pressed once the start-up (and `page`) is done, in the --keys token language.
    std::vector<ScriptKey> keys;
    // False with pauses=0: the start-up pauses are skipped, as the headless host skips them.
    bool pauses = true;
    // Empty when every parameter was understood; else why not, and nothing else is set.
    std::string error;
};

// Parses the part of the address after "#": "&"-separated NAME=VALUE pairs, each percent-
// encoded, "+" standing for a space. Unknown names are an error, so that a mistyped
// parameter does not go unnoticed.
PageParameters ParsePageParameters(std::string_view fragment);

}  // namespace ctecka
