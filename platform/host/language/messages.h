// The program's lines on Linux (DosShowMessage): in the user's language, errors on standard
// error; with --cp437 the DOS program's lines byte for byte, all on standard output.
#pragma once

// --quiet: the lines of stamped entries and of /f's source are not shown; errors are.
void HostSetQuiet(bool quiet);
// Okay lines that turn into error lines after they were written (a held stamp refused, a failed
// flush of the disks) get them in the user's language, on standard error.
void HostInstallErrorLines();
