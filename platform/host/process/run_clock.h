// The one clock reading of the run, which DosGetDate and DosGetTime answer from.
#pragma once
#include <time.h>

void HostSetClock(const struct tm& local);
