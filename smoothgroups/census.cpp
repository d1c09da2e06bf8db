// The census of smoothing-group combinations: count pairs in a small hash
// table during the host's polygon scan, then sort them into a list.
#include "smoothgroups/census.h"

#include <cstddef>
#include <new>

#include "host/host_services.h"
#include "host/messages.h"

namespace {

// The working data of one census, owned by collectGroupCensus and handed to
// the per-polygon function as the scan's data.
struct CensusScan {
    MeshEditOp* edit = nullptr;
    CombinationTable table;
    uint32_t usedSmoothingGroups = 0;
    uint32_t usedDonorGroups = 0;
    bool outOfMemory = false;
};

bool countPair(CombinationTable* table, const SmoothGroupTag& pair) {
    CombinationEntry** bucket = &table->buckets[combinationBucket(pair)];
    for (CombinationEntry* entry = *bucket; entry; entry = entry->next) {
        if (entry->smoothingGroups == pair.smoothingGroups && entry->donorGroups == pair.donorGroups) {
            ++entry->count;
            return true;
        }
    }
    CombinationEntry* entry = new (std::nothrow) CombinationEntry;
    if (!entry) return false;
    entry->smoothingGroups = pair.smoothingGroups;
    entry->donorGroups = pair.donorGroups;
    entry->count = 1;
    entry->next = *bucket;
    *bucket = entry;
    return true;
}

void emptyCombinationTable(CombinationTable* table) {
    for (CombinationEntry*& head : table->buckets) {
        while (head) {
            CombinationEntry* next = head->next;
            delete head;
            head = next;
        }
    }
}

int32_t countPolygonPair(void* data, const PolygonInfo* info) {
    CensusScan* scan = static_cast<CensusScan*>(data);
    MeshEditOp* edit = scan->edit;
    SmoothGroupTag tag;
    if (!parseSmoothGroupTag(edit->polyTag(edit->state, info->polygonId, kTypeSmGr), &tag)) return 0;
    scan->usedDonorGroups |= tag.donorGroups;
    scan->usedSmoothingGroups |= tag.smoothingGroups;
    // A pair that could not be counted would make every count after it
    // wrong, so the census as a whole is given up (see collectGroupCensus).
    if (!countPair(&scan->table, tag)) scan->outOfMemory = true;
    return 0;
}

bool lessThan(const SmoothGroupTag& a, const CombinationElement* b) {
    if (a.smoothingGroups != b->smoothingGroups) return a.smoothingGroups < b->smoothingGroups;
    return a.donorGroups < b->donorGroups;
}

void linkBefore(CombinationList* list, CombinationElement* element, CombinationElement* before) {
    element->next = before;
    element->previous = before->previous;
    if (before->previous)
        before->previous->next = element;
    else
        list->head = element;
    before->previous = element;
}

void linkAtEnd(CombinationList* list, CombinationElement* element) {
    element->previous = list->tail;
    element->next = nullptr;
    if (list->tail)
        list->tail->next = element;
    else
        list->head = element;
    list->tail = element;
}

// Moves the counted pairs into the sorted list; false when no memory was left,
// with part of them in the list.
bool sortCountedPairs(const CombinationTable& table, CombinationList* list) {
    for (CombinationEntry* head : table.buckets)
        for (CombinationEntry* entry = head; entry; entry = entry->next)
            if (!insertCombination(list, {entry->donorGroups, entry->smoothingGroups}, entry->count)) return false;
    return true;
}

}  // namespace

int32_t combinationBucket(const SmoothGroupTag& pair) {
    uint32_t h = pair.smoothingGroups ^ pair.donorGroups;
    h = (h ^ (h >> 16)) & 0xFFFFu;
    return int32_t((h ^ (h >> 8)) & 0xFFu);
}

bool insertCombination(CombinationList* list, const SmoothGroupTag& pair, int32_t count) {
    CombinationElement* element = new (std::nothrow) CombinationElement;
    if (!element) return false;
    element->smoothingGroups = pair.smoothingGroups;
    element->donorGroups = pair.donorGroups;
    element->count = count;

    // The scan tends to deliver pairs in order already, so the tail is tried
    // first; an equal pair goes after the one present.
    if (!list->tail || !lessThan(pair, list->tail)) {
        linkAtEnd(list, element);
    } else {
        CombinationElement* before = list->head;
        while (!lessThan(pair, before)) before = before->next;
        linkBefore(list, element, before);
    }
    ++list->count;
    return true;
}

void releaseCombinationList(CombinationList* list) {
    CombinationElement* element = list->head;
    while (element) {
        CombinationElement* next = element->next;
        delete element;
        element = next;
    }
    *list = CombinationList{};
}

GroupCensus collectGroupCensus() {
    GroupCensus census;
    MeshEditOp* edit = hostServices.meshEdit;
    // An incomplete edit record counts as a failed scan: no combinations.
    if (!edit || !edit->polyScan || !edit->polyTag) return census;

    CensusScan scan;
    scan.edit = edit;
    int32_t code = edit->polyScan(edit->state, countPolygonPair, &scan, kLayersForeground);
    if (code == 0 && !scan.outOfMemory && sortCountedPairs(scan.table, &census.combinations)) {
        census.usedSmoothingGroups = scan.usedSmoothingGroups;
        census.usedDonorGroups = scan.usedDonorGroups;
    } else {
        census.outOfMemory = code == 0;
        releaseCombinationList(&census.combinations);
    }
    emptyCombinationTable(&scan.table);
    return census;
}

bool buildUsedList(UsedList* used, CombinationList* combinations) {
    used->needsRefresh = false;
    used->isEmpty = false;
    // Items of an earlier build would otherwise leak, or outlive the census
    // that made them.
    delete[] used->items;
    used->items = nullptr;
    used->count = 0;
    if (combinations->count > 0) used->items = new (std::nothrow) GroupCombination[std::size_t(combinations->count)];
    if (!used->items) {
        // Nothing to list, or no memory to list it in: the popup shows "(empty)".
        bool listed = combinations->count == 0;
        releaseCombinationList(combinations);
        used->isEmpty = true;
        return listed;
    }
    while (CombinationElement* element = combinations->head) {
        GroupCombination& item = used->items[used->count];
        item.smoothingGroups = element->smoothingGroups;
        item.donorGroups = element->donorGroups;
        item.count = element->count;
        composeLabel(&item);
        ++used->count;

        combinations->head = element->next;
        delete element;
    }
    *combinations = CombinationList{};
    return true;
}

void refreshUsedList(UsedList* used) {
    GroupCensus census = collectGroupCensus();
    if (!buildUsedList(used, &census.combinations) || census.outOfMemory)
        showMessage(kMessageError, QX_MSG_NO_MEMORY_FOR_GROUPS, nullptr);
}

void releaseUsedList(UsedList* used) {
    delete[] used->items;
    *used = UsedList{};
}

int32_t usedListCount(void* usedList) {
    UsedList* used = static_cast<UsedList*>(usedList);
    if (!used) return 0;
    if (used->needsRefresh) refreshUsedList(used);
    return used->isEmpty ? 1 : used->count;
}

const char* usedListName(void* usedList, int32_t index) {
    UsedList* used = static_cast<UsedList*>(usedList);
    if (!used) return "Used";
    if (used->needsRefresh) refreshUsedList(used);
    if (used->isEmpty && index == 0) return "(empty)";
    if (index >= 0 && index < used->count) return used->items[index].label;
    return "Used";
}
