// Names typed whole (no wildcard) found without a scan each: many such names in one directory
// (`find ... | xargs kronset`) cost a scan per name, names times entries. From the third plain
// lookup in a directory (a second name after the first one's find-first and find-next, which scan
// it once between them, as a walk that looks for one name in each directory does), its 8.3 and
// long names are indexed once, and each further lookup goes straight to its candidates, which are read and judged afresh as a
// scan would judge them. Where the index cannot be sure (a candidate that no longer fits, a name
// held twice, a name it does not know), the caller scans as before.
#pragma once
#include <stdint.h>

#include "directory.h"
#include "platform/host/rules/long_names.h"

// Whether the pattern names one entry whole, as the index can look it up.
bool IsPlainName(const NamePattern& pattern);
enum class IndexAnswer { Found, NoMore, Unknown };
// The first entry of `dir` from slot `start` on that fits the plain `pattern` and that the mask
// admits, by the index: Found with its slot and bytes, NoMore where the index knows of none from
// `start` on (after a match: each of its names is held by one entry alone), Unknown where the
// caller must scan (no index yet, a candidate that no longer fits, a name held twice, a name the
// index does not know at all).
IndexAnswer IndexedLookup(const DirRef& dir, const NamePattern& pattern, uint8_t mask, uint32_t start,
                          uint32_t& index, uint8_t entry[32]);
// Forgets every index (between in-process test runs).
void ForgetNameIndexes();
