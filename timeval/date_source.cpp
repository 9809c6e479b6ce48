// /f: the working time taken from the stamp of an existing file or directory.
#include "date_source.h"

#include "output/messages.h"
#include "platform/dos_services.h"
#include "platform/dos_text.h"

void LoadTimeFromFile(const char* pattern, PackedDateTime& workTime) {
    // A record of its own: the target searches keep theirs.
    FindRecord record;
    DosFindFirst(pattern, AttrAllEntries, record);
    if (LastError != 0) {
        const MessageArgument arguments[2] = {NumberArgument(LastError), TextArgument(pattern)};
        ShowMessage(Message::NotFound, arguments);
        DosExit(255);
    }
    workTime = record.stamp();
    if (HasWildcardChars(pattern, WholeText)) {
        char shown[FoundNameMax];
        const MessageArgument name = TextArgument(shown, DosFoundName(record, shown));
        ShowMessage(Message::DateSource, &name);
    }
}
