// The help pages of the Linux program, in German (UTF-8): what this program does, which is more
// than KRONSET.COM does on DOS. Each page is a list of sections, each translated as one text.
#pragma once
#include <stddef.h>

struct HelpPage {
    const char* const* sections;
    size_t count;
};

HelpPage LinuxUsage();
HelpPage LinuxLongHelp();
