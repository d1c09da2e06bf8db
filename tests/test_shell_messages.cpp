// showMessage: the kind picks the host function, the text is cut to the
// 1024-byte buffer, and a host without message functions gets no call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/messages.h"

namespace {

// The text is copied so that it outlives the call that formatted it. The second line stays a raw
// pointer, so a test can check that the very same pointer, or null, came through.
struct Shown {
    std::string function;
    std::string text;
    const char* secondLine;
};

std::vector<Shown> shown;

void recordInfo(const char* text, const char* secondLine) { shown.push_back({"info", text, secondLine}); }
void recordWarning(const char* text, const char* secondLine) { shown.push_back({"warning", text, secondLine}); }
void recordError(const char* text, const char* secondLine) { shown.push_back({"error", text, secondLine}); }

class ShowMessage : public ::testing::Test {
protected:
    void SetUp() override {
        shown.clear();
        hostServices = HostServices{};
        hostServices.messageFuncs = &funcs;
    }
    void TearDown() override { hostServices = HostServices{}; }
    // The record's order is info, error, warning, while the kinds count info 0, warning 1, error
    // 2. Filling it in kind order would swap the last two.
    LWMessageFuncs funcs{recordInfo, recordError, recordWarning};
};

TEST_F(ShowMessage, TheKindPicksTheHostFunction) {
    // Kinds outside 0 to 2, negative ones included, must reach no function at all.
    const struct {
        int32_t kind;
        const char* function;  // null: nothing shown
    } cases[] = {{0, "info"}, {1, "warning"}, {2, "error"}, {3, nullptr}, {7, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        shown.clear();
        showMessage(c.kind, QX_MSG_NO_FG_POLYGONS, nullptr);
        if (!c.function) {
            EXPECT_TRUE(shown.empty()) << "kind " << c.kind;
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << "kind " << c.kind;
        EXPECT_EQ(shown[0].function, c.function);
        EXPECT_EQ(shown[0].text, QX_MSG_NO_FG_POLYGONS);
        EXPECT_EQ(shown[0].secondLine, nullptr);
    }
}

// The second line comes before the format's arguments, so 12 and "Skin" follow it in the call.
TEST_F(ShowMessage, FormatsItsArgumentsAndPassesTheSecondLine) {
    const char* second = "second line";
    showMessage(kMessageError, "%d polygons on %s", second, 12, "Skin");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "12 polygons on Skin");
    EXPECT_EQ(shown[0].secondLine, second);
}

TEST_F(ShowMessage, CutsTextThatDoesNotFitTheBuffer) {
    // These sit around the limit: 1023 characters plus the terminator fill the 1024 bytes exactly,
    // 1024 lose one character, and 5000 are cut to 1023.
    const std::string lengths[] = {std::string(1023, 'a'), std::string(1024, 'b'), std::string(5000, 'c')};
    for (const std::string& text : lengths) {
        shown.clear();
        showMessage(kMessageInfo, "%s", nullptr, text.c_str());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, text.substr(0, 1023));
    }
}

TEST_F(ShowMessage, AMissingMessageRecordOrFunctionIsNotCalled) {
    hostServices.messageFuncs = nullptr;
    showMessage(kMessageError, QX_MSG_API_INIT_FAILED, nullptr);
    // Only the info function is set here, so errors and warnings have nowhere to go and must not
    // fall back to it.
    LWMessageFuncs partial{recordInfo, nullptr, nullptr};
    hostServices.messageFuncs = &partial;
    showMessage(kMessageError, QX_MSG_API_INIT_FAILED, nullptr);
    showMessage(kMessageWarning, QX_MSG_API_INIT_FAILED, nullptr);
    EXPECT_TRUE(shown.empty());
    // This call does get through, which shows that the record was in use and that the silence
    // above came from the null functions.
    showMessage(kMessageInfo, QX_MSG_API_INIT_FAILED, nullptr);
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
