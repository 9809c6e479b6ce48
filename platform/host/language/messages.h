// The program's lines on Linux (DosShowMessage): in the user's language, errors on standard
// error; with --cp437 the DOS program's lines byte for byte, all on standard output.
#pragma once

// --quiet: the lines of stamped entries and of /f's source are not shown; errors are.
void HostSetQuiet(bool quiet);
