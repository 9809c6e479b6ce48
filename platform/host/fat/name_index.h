// Names typed whole (no wildcard) found without a scan each: many such names in one directory
// (`find ... | xargs kronset`) cost a scan per name, names times entries. From the second plain
// name looked up in a directory, its 8.3 and long names are indexed once, and each further name
// goes straight to its candidates, which are read and judged afresh as a scan would judge them.
// The index only proposes: where none of its candidates fits (a name not there, an entry renamed
// since), the caller scans as before, so the answer is always the scan's.
#pragma once
#include <stdint.h>

#include "directory.h"
#include "platform/host/rules/long_names.h"

// Whether the pattern names one entry whole, as the index can look it up.
bool IsPlainName(const NamePattern& pattern);
// The first entry of `dir` (from slot 0) that fits the plain `pattern` and that the mask admits,
// by the index: true with its slot and bytes; false when the index has no answer (not built yet,
// no candidate fits), and the caller scans.
bool IndexedLookup(const DirRef& dir, const NamePattern& pattern, uint8_t mask, uint32_t& index,
                   uint8_t entry[32]);
// Forgets every index (between in-process test runs).
void ForgetNameIndexes();
