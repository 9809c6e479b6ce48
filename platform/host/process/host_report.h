// The Linux front end's own messages on standard error: "kronset: ", the text, a line end. They
// tell of the host side (options, images, a damaged volume); the program's own lines go to
// standard output.
#pragma once

void HostReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
