#include "host_report.h"

#include <stdarg.h>
#include <stdio.h>

void HostReport(const char* format, ...) {
    // One fprintf, so that the line reaches the terminal whole.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    fprintf(stderr, "kronset: %s\n", text);
}
