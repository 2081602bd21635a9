#pragma once

namespace ctecka {

// Follows the user's language for the programs' own messages (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG), in UTF-8; every other category stays "C", numbers included. The translations are
// looked for in locale/ beside the program (a build folder), else in the installed
// share/locale.
void StartLocalisation();

}  // namespace ctecka
