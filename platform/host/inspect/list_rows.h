// The rows of --list: one entry with every stamp as stored, as a line of an aligned table (after
// its heading) or as a JSON object, and the stamps' own texts, which --check shows too.
#pragma once
#include <string>

#include "entry_stamps.h"

enum class StampForm { Date, Second, Hundredth };

// "2024-01-01 12:00:00" (JSON: "\"2024-01-01T12:00:00\""), as stored. In the table a stamp never
// set is "-" and one that no calendar holds is marked "!" (else a blank stands there); in JSON
// they are null and as stored.
void AppendStamp(std::string& out, const StoredStamp& stamp, StampForm form, bool json);

// The heading of the table, with its line end.
void AppendListHeading(std::string& out);
// The row of `entry`, named `path` (UTF-8, as lines show it), with its line end.
void AppendListRow(std::string& out, const std::string& path, const FoundEntry& entry, bool json);
