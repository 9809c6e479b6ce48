// A target argument: every entry that matches it gets the working time, one result line each.
#include "cli/cli.h"
#include "cli/match_records.h"
#include "output/text_output.h"
#include "platform/dos_services.h"
#include "timeval/packed_date_time.h"
#include "writers/dir_entry_rewrite.h"
#include "writers/drive_geometry.h"
#include "writers/file_handle_method.h"

FindRecord MatchRecord;

namespace {

void PutFoundName() {
    PutChars(MatchRecord.nameChars(), MatchRecord.nameLength());
}

void FileSuccessLine() {
    PutText("Datei ");
    PutFoundName();
    PutText(" okay.");
    EndLine();
}

void FileErrorLine() {
    DosNoteFailedTarget();
    PutText("Fehler ");
    PutDecimal(LastError);
    PutText(" bei Datei ");
    PutFoundName();
    PutText("!");
    EndLine();
}

void NotFoundLine(const char* targetName) {
    DosNoteFailedTarget();
    PutText("Fehler ");
    PutDecimal(LastError);
    PutText(": Konnte Datei ");
    PutText(targetName);
    PutText(" nicht finden!?");
    EndLine();
}

// The handle method first; the entry rewrite only when it fails, reported by the same line.
void ProcessFileMatch(const char* targetName) {
    if (SetFileTimeByHandle(targetName, MatchRecord.nameChars(), MatchRecord.nameLength(),
                            WorkTime)) {
        FileSuccessLine();
        return;
    }
    if (EnsureGeometry(MatchRecord) && RewriteDirEntry(MatchRecord, WorkTime)) {
        FileSuccessLine();
        return;
    }
    FileErrorLine();
}

}  // namespace

void ProcessTargetArgument(const char* targetName) {
    // The geometry of one argument's drive is never used for another argument.
    GeometryState = GeometryUnknown;
    DosFindFirst(targetName, AttrAllEntries, MatchRecord);
    if (LastError != 0) {
        NotFoundLine(targetName);
        return;
    }
    do {
        if (MatchRecord.attr() & AttrDirectory) {
            ProcessDirectoryMatch(targetName);
        } else {
            ProcessFileMatch(targetName);
        }
        DosFindNext(MatchRecord);
    } while (LastError == 0);
}
