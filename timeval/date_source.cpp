// /f: the working time taken from the stamp of an existing file or directory.
#include "date_source.h"

#include "output/text_output.h"
#include "platform/dos_services.h"

bool HasWildcard(const char* text) {
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '?') return true;
    }
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '*') return true;
    }
    return false;
}

void LoadTimeFromFile(const char* pattern, PackedDateTime& workTime) {
    // A record of its own: the target searches keep theirs.
    FindRecord record;
    DosFindFirst(pattern, AttrAllEntries, record);
    if (LastError != 0) {
        PutText("Fehler ");
        PutDecimal(LastError);
        PutText(": Konnte Datei ");
        PutText(pattern);
        PutText(" nicht finden!?");
        EndLine();
        DosExit(255);
    }
    workTime = record.stamp();
    if (HasWildcard(pattern)) {
        PutText("Datumsquelle=");
        PutChars(record.nameChars(), record.nameLength());
        EndLine();
    }
}
