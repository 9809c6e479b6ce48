// The checking pass: the run driver's walk over the arguments, with targets passed over and time
// values parsed into a copy of the working time. Arguments are cut as the driver cuts them, so
// that every value reads as the run will read it and a message names it as the run would.
#include "cli/command_line_check.h"

#include "cli/cli.h"
#include "cli/command_tail.h"
#include "output/fatal_errors.h"
#include "platform/dos_services.h"
#include "platform/dos_text.h"
#include "timeval/packed_date_time.h"
#include "timeval/time_parsers.h"

namespace {

CommandTail Tail;
uint16_t Count;
uint16_t Index;
char Argument[TargetNameMax + 1];
char Value[OptionBufferSize];
bool AfterTarget;  // a target stands before the current argument

void Copy(const char* start, uint16_t length, uint16_t limit, char* to) {
    if (length > limit) length = limit;
    for (uint16_t i = 0; i < length; ++i) to[i] = start[i];
    to[length] = 0;
}

// The next argument, in the next part of the command line when this part is done; false past the
// last one.
bool Next() {
    if (++Index <= Count) return true;
    const char* text = DosMoreCommandTail(Tail.length);
    if (text == nullptr) return false;
    Tail.text = text;
    Index = 1;
    Count = CountArguments(Tail);
    return true;
}

void Take(char* to, uint16_t limit) {
    const char* start;
    uint16_t length;
    FindArgument(Tail, Index, start, length);
    Copy(start, length, limit, to);
}

// The option in Argument, taken as the run takes it; false where the check ends.
bool CheckOption(PackedDateTime& time) {
    const char letter = static_cast<char>(DosUpper(Argument[1]));
    if (letter == 0) {  // a lone switch character: the next argument is a target
        AfterTarget = true;
        return Next();
    }
    if (letter == '?' || letter == 'H') return false;
    if (letter == 'I' || letter == 'U') return true;
    const char* value = Argument + 2;
    ParameterArguments[1].text = nullptr;
    if (*value == ':' || *value == '=') {
        ++value;
    } else if (*value == 0) {
        if (!Next()) Value[0] = 0;
        else Take(Value, OptionBufferSize - 1);
        value = Value;
        ParameterArguments[1].text = Value;
    }
    if (letter == 'T' || letter == 'D') {
        ParseMonthDayTime(value, time);
    } else if (letter == 'G') {
        ParseGermanDate(value, time);
    } else if (letter == 'J') {
        ParseJapaneseDate(value, time);
    } else if (letter == 'V') {
        ParseClockTime(value, time);
    } else if (letter == 'F') {
        if (AfterTarget) return false;
        FindRecord record;
        DosFindFirst(value, AttrAllEntries, record);
        if (LastError != 0) return false;
        time = record.stamp();
    } else {
        ParameterArguments[1].text = nullptr;
        ParameterError();
    }
    return true;
}

}  // namespace

void CheckCommandLine(const char* tail, uint16_t length, bool keepsBlanks) {
    Tail.text = tail;
    Tail.length = length;
    Tail.keepsBlanks = keepsBlanks;
    Count = CountArguments(Tail);
    if (Count == 0) return;
    PackedDateTime time = CaptureClock();
    AfterTarget = false;
    ParameterArguments[0].text = Argument;
    Index = 1;
    do {
        Take(Argument, TargetNameMax);
        if (Argument[0] != '/' && Argument[0] != '-') {
            AfterTarget = true;
        } else if (!CheckOption(time)) {
            break;
        }
    } while (Next());
    ParameterArguments[0].text = nullptr;
    ParameterArguments[1].text = nullptr;
}
