// Short (8.3) names for host folder entries: a valid 8.3 name shows upper-cased; any other name
// gets a stable alias such as LONGNA~1.TXT so that every host file can be named from DOS.
#pragma once
#include <string>
#include <vector>

// The upper-cased 8.3 form of `hostName`, or the empty text when it is not a valid 8.3 name.
std::string ValidShortName(const std::string& hostName);

// Short names for the entries of one directory, in the order of `hostNames`, which must be sorted:
// valid 8.3 names first take their own form; the others (and a second name that differs from a
// first only in case) take the lowest free alias NAME~N.EXT in that order.
std::vector<std::string> AssignShortNames(const std::vector<std::string>& hostNames);
