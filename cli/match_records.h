// The three find records of the target processing. They are open at the same time, nested:
// MatchRecord (the argument's matches) outermost, then ListRecord (a matched directory's
// listing), then ChildListRecord (a child directory's listing in UNIX mode).
#pragma once
#include "platform/dos_services.h"

extern FindRecord MatchRecord;
extern FindRecord ListRecord;
extern FindRecord ChildListRecord;
