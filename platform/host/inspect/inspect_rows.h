// --list and --check: the lines of stamped entries give way to rows about those entries. --list
// shows each entry's stamps as the disk holds them; --check shows each entry the run would
// change, with the stamps it has and the ones it would get, and ends the run with 1 when there is
// one. As a table a person reads, or as JSON Lines (--json).
#pragma once

enum class InspectRows { None, List, Check };

// Takes the lines of the run from now on (the run must write nothing: preview/preview.h).
void InstallInspectRows(InspectRows rows, bool json);
