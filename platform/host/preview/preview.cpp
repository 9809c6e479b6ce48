/*
 * Holds back the writes of a dry run and lays them over later reads, so that the run meets its own
 * changes. Image slots are kept in Slots, found by image and offset; host times in HostTimes, by
 * device and inode. With a listener set, a change that it declines waits in Pending until
 * TakeEntryChanges. Mode and listener belong before the first change: outside DryRun nothing is
 * kept, and without a listener nothing is queued.
 */
#include "preview.h"

#include <string.h>
#include <sys/stat.h>

#include <map>
#include <utility>
#include <vector>

namespace {

PreviewMode Mode = PreviewMode::Off;
bool Judging = false;

// Every slot a dry run would have written, as it would be, found by image and offset: reads show
// them.
std::vector<EntryChange> Slots;
std::map<std::pair<int, uint64_t>, size_t> SlotIndex;
// The changes not yet handed over, and where each slot's is among them (or -1).
std::vector<EntryChange> Pending;
// Runs parallel to Slots: a new slot adds one entry here, -1 included, so that one index serves
// both.
std::vector<long> PendingOf;
std::vector<size_t> PendingSlots;  // the slots of the pending changes that have one

bool (*Listener)(const EntryChange&) = nullptr;

// The times a dry run would have given host files and directories, by device and inode.
std::map<std::pair<dev_t, ino_t>, std::pair<struct timespec, struct timespec>> HostTimes;

FindRecord FoundDirectory;
bool HasFoundDirectory = false;

}  // namespace

void SetPreviewMode(PreviewMode mode) { Mode = mode; }
void SetChangeListener(bool (*listener)(const EntryChange& change)) { Listener = listener; }
PreviewMode Preview() { return Mode; }
void SetJudgingOnly(bool judging) { Judging = judging; }
bool JudgingOnly() { return Judging && Mode == PreviewMode::DryRun; }

void KeepUnwrittenSlot(int image, uint64_t offset, const uint8_t before[32], const uint8_t after[32]) {
    if (Mode != PreviewMode::DryRun || memcmp(before, after, 32) == 0) return;
    const auto key = std::make_pair(image, offset);
    const auto found = SlotIndex.find(key);
    if (found != SlotIndex.end()) {
        const size_t k = found->second;
        memcpy(Slots[k].after, after, 32);
        if (Listener == nullptr) return;  // nobody asks for the changes (a plain dry run)
        if (PendingOf[k] >= 0) {
            // The waiting change keeps its first `before`: A to B, then B to C, is handed over as
            // A to C.
            memcpy(Pending[static_cast<size_t>(PendingOf[k])].after, after, 32);
            return;
        }
        // Written again after it was reported: reported again, from what it was then.
        EntryChange again = Slots[k];
        // A to B was reported already, so a later write to C is reported as B to C.
        memcpy(again.before, before, 32);
        if (Listener(again)) return;
        PendingOf[k] = static_cast<long>(Pending.size());
        PendingSlots.push_back(k);
        Pending.push_back(again);
        return;
    }
    EntryChange change = {};
    change.onImage = true;
    change.image = image;
    change.offset = offset;
    memcpy(change.before, before, 32);
    memcpy(change.after, after, 32);
    change.hasChild = HasFoundDirectory;
    // Noted at the slot's first write; a later write of the same slot keeps this child.
    if (HasFoundDirectory) change.child = FoundDirectory;
    SlotIndex.emplace(key, Slots.size());
    Slots.push_back(change);
    if (Listener == nullptr || Listener(change)) {
        PendingOf.push_back(-1);
        return;
    }
    PendingOf.push_back(static_cast<long>(Pending.size()));
    PendingSlots.push_back(Slots.size() - 1);
    Pending.push_back(change);
}

void ShowUnwritten(int image, uint64_t offset, uint8_t* buffer, size_t length) {
    if (SlotIndex.empty()) return;
    // A slot may begin below the read and reach into it: 10 bytes read at 100 start the search at
    // 96 and take bytes 4 to 13 of that slot.
    const uint64_t first = offset - offset % 32;
    for (auto it = SlotIndex.lower_bound(std::make_pair(image, first));
         it != SlotIndex.end() && it->first.first == image && it->first.second < offset + length; ++it) {
        const EntryChange& change = Slots[it->second];
        const uint64_t from = change.offset > offset ? change.offset : offset;
        const uint64_t end = change.offset + 32 < offset + length ? change.offset + 32 : offset + length;
        if (from < end) memcpy(buffer + (from - offset), change.after + (from - change.offset), end - from);
    }
}

void KeepUnwrittenTimes(const struct stat& st, const struct timespec wanted[2]) {
    if (Mode != PreviewMode::DryRun) return;
    struct stat shown = st;
    // Times kept earlier count as the present ones, so the same wish made twice yields no second
    // change.
    ShowUnwrittenTimes(shown);
    const struct timespec now[2] = {shown.st_atim, shown.st_mtim};
    EntryChange change = {};
    change.onImage = false;
    bool differs = false;
    for (int k = 0; k < 2; ++k) {
        change.timesBefore[k] = now[k];
        change.timesAfter[k] = wanted[k].tv_nsec == UTIME_OMIT ? now[k] : wanted[k];
        differs = differs || change.timesBefore[k].tv_sec != change.timesAfter[k].tv_sec ||
                  change.timesBefore[k].tv_nsec != change.timesAfter[k].tv_nsec;
    }
    if (!differs) return;
    HostTimes[std::make_pair(st.st_dev, st.st_ino)] = {change.timesAfter[0], change.timesAfter[1]};
    // This change has no slot, so PendingSlots stays as it is, and a second change of the same
    // file waits as an entry of its own.
    if (Listener != nullptr && !Listener(change)) Pending.push_back(change);
}

void ShowUnwrittenTimes(struct stat& st) {
    if (HostTimes.empty()) return;
    const auto found = HostTimes.find(std::make_pair(st.st_dev, st.st_ino));
    if (found == HostTimes.end()) return;
    st.st_atim = found->second.first;
    st.st_mtim = found->second.second;
}

size_t TakeEntryChanges(const EntryChange*& changes) {
    // Static, so that the pointer handed out stays valid until the next call, which reuses the
    // storage.
    static std::vector<EntryChange> handed;
    handed.swap(Pending);
    Pending.clear();
    // These indexes point into the list just given away; the next write of such a slot must start
    // a new change.
    for (size_t k : PendingSlots) PendingOf[k] = -1;
    PendingSlots.clear();
    changes = handed.data();
    return handed.size();
}

void NoteFoundDirectory(const FindRecord& record) {
    FoundDirectory = record;
    HasFoundDirectory = true;
}

void ForgetFoundDirectory() { HasFoundDirectory = false; }
