// Message catalogues: the translations of the program's German texts into the user's language,
// read from the compiled catalogues (kronset.mo) that the build makes of po/*.po.
#pragma once

// Chooses the languages as gettext does (LANGUAGE, a list, then LC_ALL, LC_MESSAGES, LANG) and
// loads their catalogues from LOCALEDIR/LL/LC_MESSAGES/kronset.mo, where LOCALEDIR is "locale"
// beside the program (a build tree) or "../share/locale" from it (an installation). Languages
// without a catalogue are passed over. German ("de") is the program's own text and ends the list;
// what no language before it translates is English, and so is everything in the C and POSIX
// locales and without a locale. Unlike gettext, LANGUAGE counts in the C locale too.
void LoadCatalogues();
// The same with LOCALEDIR given (tests).
void LoadCataloguesFrom(const char* localeDir);

// Counts the loads: what was kept of a translation is stale once this changes.
unsigned CatalogueGeneration();

// The translation of `german` (UTF-8) in the first chosen language that has one, else `german`.
const char* Translate(const char* german);
