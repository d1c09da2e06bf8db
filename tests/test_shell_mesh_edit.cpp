// Opening and closing the one mesh edit a command holds, against a command
// record that records what editBegin and done receive.
#include <gtest/gtest.h>

#include <vector>

#include "host/host_services.h"

namespace {

// The record functions are plain function pointers and cannot capture a fixture, so what they see
// is kept at file scope.
struct EditLog {
    std::vector<int32_t> beginSelections;
    std::vector<int32_t> doneCodes;
    bool beginGivesNull = false;
};

EditLog editLog;
MeshEditOp fakeEdit;

// Comparing state with the log's address shows that closing hands back the edit's own state
// pointer.
void recordDone(void* state, int32_t code, int32_t selectionMode) {
    EXPECT_EQ(state, &editLog);
    EXPECT_EQ(selectionMode, 0);
    editLog.doneCodes.push_back(code);
}

MeshEditOp* recordBegin(int32_t pointDataSize, int32_t polygonDataSize, int32_t selection) {
    EXPECT_EQ(pointDataSize, 0);
    EXPECT_EQ(polygonDataSize, 0);
    editLog.beginSelections.push_back(selection);
    return editLog.beginGivesNull ? nullptr : &fakeEdit;
}

class MeshEdit : public ::testing::Test {
protected:
    // hostServices is a global shared by all tests, so each one starts from an empty record.
    // TearDown empties it again because it points at command, a member that dies with the fixture.
    void SetUp() override {
        editLog = EditLog{};
        fakeEdit = MeshEditOp{};
        fakeEdit.state = &editLog;
        fakeEdit.done = recordDone;
        command.editBegin = recordBegin;
        hostServices = HostServices{};
        hostServices.command = &command;
    }
    void TearDown() override { hostServices = HostServices{}; }
    LWModCommand command{};
};

// Bit 0 of the mode passes through and bit 1 becomes 0x8000, so mode 3 gives 0x8000 | 0x1 =
// 0x8001.
TEST_F(MeshEdit, TheModeGivesTheSelectionArgument) {
    const struct {
        int32_t mode, selection;
    } cases[] = {{1, 0x1}, {3, 0x8001}, {2, 0x8000}, {0, 0}};
    for (const auto& c : cases) {
        editLog.beginSelections.clear();
        ASSERT_EQ(beginMeshEdit(c.mode), 1);
        EXPECT_EQ(hostServices.meshEdit, &fakeEdit);
        // Each case must close its edit, or the next beginMeshEdit would be refused.
        endMeshEdit(kEditKeep);
        ASSERT_EQ(editLog.beginSelections.size(), 1u);
        EXPECT_EQ(editLog.beginSelections[0], c.selection) << "mode " << c.mode;
    }
}

TEST_F(MeshEdit, ASecondOpenIsRefusedAndTheFirstStays) {
    ASSERT_EQ(beginMeshEdit(1), 1);
    EXPECT_EQ(beginMeshEdit(3), 0);
    // Still one entry: the second open is refused before it reaches editBegin, so the host never
    // has two edits to close.
    EXPECT_EQ(editLog.beginSelections.size(), 1u);
    EXPECT_EQ(hostServices.meshEdit, &fakeEdit);
    EXPECT_TRUE(editLog.doneCodes.empty());
    endMeshEdit(kEditDrop);
    EXPECT_EQ(editLog.doneCodes, std::vector<int32_t>{kEditDrop});
}

TEST_F(MeshEdit, ClosingTwiceClosesOnce) {
    endMeshEdit(kEditKeep);  // nothing open: nothing happens
    ASSERT_EQ(beginMeshEdit(1), 1);
    endMeshEdit(kEditKeep);
    // The first close has already reset the handle, so this one finds nothing open and its
    // kEditDrop never reaches the host.
    endMeshEdit(kEditDrop);
    EXPECT_EQ(editLog.doneCodes, std::vector<int32_t>{kEditKeep});
    EXPECT_EQ(hostServices.meshEdit, nullptr);
}

TEST_F(MeshEdit, ANullEditOrAMissingCommandRecordFailsTheOpen) {
    editLog.beginGivesNull = true;
    EXPECT_EQ(beginMeshEdit(1), 0);
    EXPECT_EQ(hostServices.meshEdit, nullptr);
    // Switched off again so that the next two failures can only come from the command record:
    // first a missing one, then one whose editBegin is null.
    editLog.beginGivesNull = false;
    hostServices.command = nullptr;
    EXPECT_EQ(beginMeshEdit(1), 0);
    LWModCommand empty{};
    hostServices.command = &empty;
    EXPECT_EQ(beginMeshEdit(1), 0);
    EXPECT_TRUE(editLog.doneCodes.empty());
}

}  // namespace
