#include "host_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "output_streams.h"

void HostReport(const char* format, ...) {
    // One write, so that the line reaches the terminal whole.
    char text[1024] = "kronset: ";
    const size_t prefix = strlen(text);
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text + prefix, sizeof text - prefix - 1, format, arguments);
    va_end(arguments);
    const size_t length = strlen(text);
    text[length] = '\n';
    HostWriteError(text, length + 1);
}
