// Until the console's break handling lands: critical sections that defer nothing.
#include "console.h"

void HostEnterCritical() {}
void HostLeaveCritical() {}
