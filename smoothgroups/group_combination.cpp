// The text a group combination shows in the "History" and "Used" popups.
#include <cstdio>
#include <cstring>

#include "smoothgroups/group_combination.h"

namespace {

// Large enough for any mask pair and any 32-bit count (at most 97 characters);
// the record's field then takes what fits.
constexpr size_t kLabelScratchSize = 128;

struct LabelText {
    char text[kLabelScratchSize] = {};
    size_t length = 0;
};

void appendText(LabelText* label, const char* text) {
    size_t room = sizeof(label->text) - 1 - label->length;
    size_t length = std::strlen(text);
    if (length > room) length = room;
    std::memcpy(label->text + label->length, text, length);
    label->length += length;
    label->text[label->length] = '\0';
}

void appendNumber(LabelText* label, const char* format, int32_t value) {
    char number[24];
    std::snprintf(number, sizeof(number), format, int(value));
    appendText(label, number);
}

// Only groups 1 to 16 are shown. Higher bits are kept in the tag but never
// listed, so a mask holding only those leaves its part empty: it is not 0, so
// it is not "(none)" either.
void appendGroups(LabelText* label, uint32_t mask) {
    if (mask == 0) {
        appendText(label, "(none)");
        return;
    }
    bool first = true;
    for (int32_t group = 1; group <= 16; ++group) {
        if (!(mask & (1u << (group - 1)))) continue;
        appendNumber(label, first ? "%d" : ",%d", group);
        first = false;
    }
}

}  // namespace

void composeLabel(GroupCombination* combination) {
    LabelText label;
    appendGroups(&label, combination->smoothingGroups);
    appendText(&label, " :: ");
    appendGroups(&label, combination->donorGroups);
    if (combination->count != 0) appendNumber(&label, "    [%d]", combination->count);

    // Only a count of ten or more characters next to all sixteen groups on both
    // sides is longer than the field; it loses its tail.
    size_t length = label.length < size_t(kLabelSize) - 1 ? label.length : size_t(kLabelSize) - 1;
    std::memcpy(combination->label, label.text, length);
    combination->label[length] = '\0';
}
