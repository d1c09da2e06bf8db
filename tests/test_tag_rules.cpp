// The SmGr tag text: how it reads, how it is written, and the labels of group
// combinations. Pure functions, tested directly.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modeler/object/smooth_group_text.h"
#include "smoothgroups/group_combination.h"
#include "smoothgroups/tags/group_state.h"
#include "smoothgroups/tags/smooth_group_tag.h"

namespace {

struct ParseCase {
    const char* text;
    bool valid;
    uint32_t donor;
    uint32_t smoothing;
};

TEST(TagParse, ReadsTheTagTextAsTwoHexMasks) {
    const ParseCase cases[] = {
        // Validity: a colon with at least one character after it.
        {nullptr, false, 0, 0},
        {"", false, 0, 0},
        {"3", false, 0, 0},
        {"3:", false, 0, 0},
        {"3:1", true, 3, 1},
        {":5", true, 0, 5},
        {"0:0", true, 0, 0},
        {"1: ", true, 1, 0},
        // Only the first colon separates; the second number stops at the next one.
        {"1:2:3", true, 1, 2},
        // Digits of either case, 0x and 0X prefixes, leading white space, signs.
        {"0x10:ff", true, 0x10, 0xFF},
        {"0X1F:0x", true, 0x1F, 0},
        {"aBcD:EfE", true, 0xABCD, 0xEFE},
        {" \t\n+A:\v\f\r7", true, 0xA, 7},
        {"1 :2", true, 1, 2},
        // Reading stops at the first non-hex character; no digits give 0.
        {"12g3:4", true, 0x12, 4},
        {"g:1", true, 0, 1},
        {"x:1", true, 0, 1},
        {"0x:1", true, 0, 1},
        {"--1:1", true, 0, 1},
        {"+-1:1", true, 0, 1},
        {"0x-1:1", true, 0, 1},
        // Minus negates modulo 2^32.
        {"-1:0", true, 0xFFFFFFFFu, 0},
        {"-2:-0x10", true, 0xFFFFFFFEu, 0xFFFFFFF0u},
        {"-FFFFFFFF:1", true, 1, 1},
        {"-0:1", true, 0, 1},
        // 32 bits hold; beyond them the value saturates, whatever the sign.
        {"FFFFFFFF:FFFFFFFF", true, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"100000000:1", true, 0xFFFFFFFFu, 1},
        {"-100000000:1", true, 0xFFFFFFFFu, 1},
        {"123456789ABCDEF0123456789:10000000000000000", true, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"00000000000000000001:000000000000000010000", true, 1, 0x10000},
        {"10000:0", true, 0x10000, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text ? std::string("\"") + c.text + "\"" : std::string("null"));
        SmoothGroupTag tag{0xDEAD, 0xBEEF};
        bool valid = parseSmoothGroupTag(c.text, &tag);
        EXPECT_EQ(valid, c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(tag.donorGroups, c.donor);
        EXPECT_EQ(tag.smoothingGroups, c.smoothing);
    }
}

// What a strtoul with a 32-bit unsigned long gives, derived from the C
// library's 64-bit strtoull: an independent account of the reading rules.
uint32_t strtoul32(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    errno = 0;
    unsigned long long value = std::strtoull(text, nullptr, 16);
    if (errno == ERANGE) return 0xFFFFFFFFu;
    unsigned long long magnitude = negative ? 0ull - value : value;
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return negative ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude);
}

// Every text of up to four characters over an alphabet holding each rule's
// trigger, then some long digit runs around the 32-bit edge.
template <class Check>
void forEachNumberText(const Check& check) {
    const char alphabet[] = {' ', '\t', '+', '-', '0', 'x', 'X', '9', 'a', 'F', 'g', ':'};
    std::string text;
    for (int length = 0; length <= 4; ++length) {
        int combinations = 1;
        for (int i = 0; i < length; ++i) combinations *= int(sizeof(alphabet));
        for (int n = 0; n < combinations; ++n) {
            text.clear();
            for (int i = 0, k = n; i < length; ++i, k /= int(sizeof(alphabet))) text += alphabet[k % sizeof(alphabet)];
            check(text);
        }
    }
    for (const char* sign : {"", "-", "+", " -0x"}) {
        for (const char* digits : {"FFFFFFFF", "100000000", "0FFFFFFFF", "FFFFFFFFFFFFFFFF",
                                   "10000000000000000", "80000000", "7fffffff", "00000000000000000000001"}) {
            check(std::string(sign) + digits);
        }
    }
}

TEST(TagParse, ReadsEveryNumberAsA32BitStrtoulWould) {
    forEachNumberText([](const std::string& t) {
        ASSERT_EQ(readTagNumber(t.c_str()), strtoul32(t.c_str())) << "\"" << t << "\"";
    });
}

// The stand-in keeps a reader of its own (it does not link the plug-in); its
// file writers must see the groups the plug-in sees.
TEST(TagParse, TheStandInReadsTheSmoothingGroupsAsThePluginDoes) {
    forEachNumberText([](const std::string& t) {
        const std::string tag = "1:" + t;
        SmoothGroupTag parsed;
        const bool valid = parseSmoothGroupTag(tag.c_str(), &parsed);
        ASSERT_EQ(modeler::tagSmoothingGroups(tag), valid ? parsed.smoothingGroups : 0u) << "\"" << tag << "\"";
    });
    EXPECT_EQ(modeler::tagSmoothingGroups("4"), 0u);
}

TEST(TagFormat, WritesUpperCaseHexWithoutLeadingZeros) {
    const struct {
        uint32_t donor, smoothing;
        const char* text;
    } cases[] = {
        {0, 1, "0:1"},
        {0x10, 0xFF, "10:FF"},
        {0xF2, 0xD, "F2:D"},
        {0x10000, 0, "10000:0"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, "FFFFFFFF:FFFFFFFF"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        std::memset(buffer, 'z', sizeof(buffer));
        formatSmoothGroupTag({c.donor, c.smoothing}, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.text);
        // What is written reads back as the same pair.
        SmoothGroupTag tag;
        ASSERT_TRUE(parseSmoothGroupTag(buffer, &tag));
        EXPECT_EQ(tag.donorGroups, c.donor);
        EXPECT_EQ(tag.smoothingGroups, c.smoothing);
    }
}

TEST(TagFormat, NeverWritesPastASmallBuffer) {
    char buffer[8];
    std::memset(buffer, 'z', sizeof(buffer));
    formatSmoothGroupTag({0xFFFFFFFFu, 0xFFFFFFFFu}, buffer, 5);
    EXPECT_STREQ(buffer, "FFFF");
    EXPECT_EQ(buffer[5], 'z');
}

// The label field sits before a guard so that any write past its 96 bytes shows.
struct GuardedCombination {
    GroupCombination combination;
    char guard[32];
};

TEST(GroupLabel, ListsSmoothingThenDonorGroupsAndTheCount) {
    const struct {
        uint32_t smoothing, donor;
        int32_t count;
        const char* label;
    } cases[] = {
        {0x5, 0, 12, "1,3 :: (none)    [12]"},
        {0, 0x8001, 0, "(none) :: 1,16"},
        {0, 0, 0, "(none) :: (none)"},
        {0x3, 0x3, -3, "1,2 :: 1,2    [-3]"},
        {0x8000, 0x4, 1, "16 :: 3    [1]"},
        // Bits above group 16 are not 0, so not "(none)", but are not listed.
        {0x10000, 0, 0, " :: (none)"},
        {0x10001, 0xFFFF0000u, 7, "1 ::     [7]"},
    };
    for (const auto& c : cases) {
        GuardedCombination g{};
        std::memset(g.combination.label, 'z', sizeof(g.combination.label));
        g.combination.smoothingGroups = c.smoothing;
        g.combination.donorGroups = c.donor;
        g.combination.count = c.count;
        composeLabel(&g.combination);
        EXPECT_STREQ(g.combination.label, c.label);
    }
}

TEST(GroupLabel, TheLongestLabelFillsTheFieldAndLongerOnesAreCut) {
    const std::string allGroups = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
    ASSERT_EQ((allGroups + " :: " + allGroups + "    [123456789]").size(), 95u);

    const int32_t counts[] = {123456789, 1234567890, INT_MIN};
    for (int32_t count : counts) {
        SCOPED_TRACE(count);
        GuardedCombination g{};
        std::memset(g.guard, 'G', sizeof(g.guard));
        g.combination.smoothingGroups = 0xFFFFFFFFu;
        g.combination.donorGroups = 0xFFFFFFFFu;
        g.combination.count = count;
        composeLabel(&g.combination);
        std::string untrimmed = allGroups + " :: " + allGroups + "    [" + std::to_string(count) + "]";
        EXPECT_EQ(std::string(g.combination.label), untrimmed.substr(0, 95));
        for (char c : g.guard) ASSERT_EQ(c, 'G');
    }
}

TEST(GroupState, CombinesTheThreeMasksPerGroup) {
    GroupMasks masks;
    masks.anyLacking = 0x1;
    masks.anySmoothing = 0x3;
    masks.anyDonor = 0x6;
    EXPECT_EQ(groupStateOf(masks, 0), 3);
    EXPECT_EQ(groupStateOf(masks, 1), 6);
    EXPECT_EQ(groupStateOf(masks, 2), 4);
    EXPECT_EQ(groupStateOf(masks, 3), 0);
    EXPECT_EQ(groupStateOf(masks, 32), 0);
    EXPECT_EQ(groupStateOf(masks, -1), 0);
}

}  // namespace
