// /f: the working time taken from the stamp of an existing file or directory.
#include "date_source.h"

#include "output/text_output.h"
#include "platform/dos_services.h"
#include "platform/dos_text.h"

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
    if (HasWildcardChars(pattern, WholeText)) {
        PutText("Datumsquelle=");
        DosWriteFoundName(record);
        EndLine();
    }
}
