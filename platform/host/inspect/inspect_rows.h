// --check: the lines of stamped entries give way to one line for each entry that the run would
// change, with the stamps it has and the ones it would get (as a table's line or as a JSON
// object); an entry that would change ends the run with 1.
#pragma once

// Takes the lines of the run from now on (the run must write nothing: preview/preview.h).
void InstallCheckRows(bool json);
