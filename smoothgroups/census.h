// Which smoothing-group combinations the foreground polygons carry, and on how
// many polygons each, for the "Used" popups and the Select panel's toggles.
#pragma once

#include <cstdint>

#include "smoothgroups/group_combination.h"
#include "smoothgroups/tags/smooth_group_tag.h"

// One distinct mask pair of a census, in the sorted list.
struct CombinationElement {
    uint32_t smoothingGroups = 0;
    uint32_t donorGroups = 0;
    int32_t count = 0;
    CombinationElement* previous = nullptr;
    CombinationElement* next = nullptr;
};

// Ascending by smoothingGroups, then donorGroups; owns its elements.
struct CombinationList {
    CombinationElement* head = nullptr;
    CombinationElement* tail = nullptr;
    int32_t count = 0;
};

struct GroupCensus {
    uint32_t usedSmoothingGroups = 0;
    uint32_t usedDonorGroups = 0;
    CombinationList combinations;
    bool outOfMemory = false;  // the counting ran short of memory: no list, no masks
};

// Counting table of one census: 256 chains, owned by the census that fills it.
constexpr int32_t kCombinationBuckets = 256;

struct CombinationEntry {
    uint32_t smoothingGroups = 0;
    uint32_t donorGroups = 0;
    int32_t count = 0;
    CombinationEntry* next = nullptr;
};

struct CombinationTable {
    CombinationEntry* buckets[kCombinationBuckets] = {};
};

int32_t combinationBucket(const SmoothGroupTag& pair);

// Inserts a pair at its sorted place; false when no memory was left.
bool insertCombination(CombinationList* list, const SmoothGroupTag& pair, int32_t count);
void releaseCombinationList(CombinationList* list);

// Covers every foreground polygon, selected or not. Needs an open mesh edit.
// A failed scan gives both masks 0 and an empty list, and so does memory
// running short (then with outOfMemory set).
GroupCensus collectGroupCensus();

// The model behind one "Used" popup.
struct UsedList {
    int32_t count = 0;
    GroupCombination* items = nullptr;  // owned, `count` records in census order
    bool needsRefresh = false;          // the next popup query runs a new census first
    bool isEmpty = false;               // the census found no combination
};

// Turns the combination list into the list's items and leaves it empty;
// false when no memory was left for the items (the list shows "(empty)").
bool buildUsedList(UsedList* used, CombinationList* combinations);
// A new census into the list; short of memory it tells the user and lists nothing.
void refreshUsedList(UsedList* used);
// Frees the items; count 0, no array, no flags.
void releaseUsedList(UsedList* used);

// The popup's count and name functions; user data is the UsedList.
int32_t usedListCount(void* usedList);
const char* usedListName(void* usedList, int32_t index);
