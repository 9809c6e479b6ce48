// Operations not built yet. Each moves to its own file when it is built.
#include "cli/cli.h"
#include "platform/dos_services.h"
#include "timeval/packed_date_time.h"

void ShowLongHelp() { DosExit(0); }
#include "timeval/date_source.h"
void LoadTimeFromFile(const char*, PackedDateTime&) {}
