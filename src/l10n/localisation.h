#pragma once

namespace ctecka {

// Follows the user's language for the programs' own messages (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG) and their character set; numbers stay as the C locale writes and reads them. The
// translations are looked for in locale/ beside the program (a build folder), else in the
// installed share/locale.
void StartLocalisation();

}  // namespace ctecka
