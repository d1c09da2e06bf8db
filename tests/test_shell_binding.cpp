// bindHostServices against a global lookup that records every question: the
// order of the lookups, the use code, the version word and the panel record.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace {

struct Lookups {
    std::vector<std::string> names;
    std::map<std::string, void*> answers;
    // The version word itself, not the address of a record; recordLookup returns it cast to a
    // pointer.
    uintptr_t productInfo = 0;
};

// Global because the lookup handed to bindHostServices is a plain function and cannot carry the
// fixture with it.
Lookups lookups;

// Every question is recorded, including those answered with null, so `names` shows the full order
// of lookups. A name without an entry in `answers` stands for a service the host does not have.
void* recordLookup(const char* name, int32_t useCode) {
    EXPECT_EQ(useCode, 0) << name;
    lookups.names.push_back(name);
    if (std::string(name) == QX_GLOBAL_PRODUCT_INFO) return reinterpret_cast<void*>(lookups.productInfo);
    auto it = lookups.answers.find(name);
    return it == lookups.answers.end() ? nullptr : it->second;
}

int32_t polygonMode(int32_t) { return kSelectionModePolygons; }

class Binding : public ::testing::Test {
protected:
    // Both globals are reset before each test, so no lookup or binding carries over. A test takes
    // a service away by erasing its answer.
    void SetUp() override {
        lookups = Lookups{};
        query.mode = polygonMode;
        lookups.answers = {{QX_GLOBAL_STATE_QUERY, &query},       {QX_GLOBAL_SURFACE_FUNCS, &surfaces},
                           {QX_GLOBAL_MESSAGE_FUNCS, &messages},  {QX_GLOBAL_PANEL_SERVICES, &panels},
                           {QX_GLOBAL_RASTER_SERVICES, &raster}};
        hostServices = HostServices{};
    }
    // The bound records are members of the fixture, so the pointers to them must not stay in
    // hostServices once it is gone.
    void TearDown() override { hostServices = HostServices{}; }

    LWStateQueryFuncs query{};
    LWSurfaceFuncs surfaces{};
    LWMessageFuncs messages{};
    LWPanelFuncs panels{};
    LWRasterFuncs raster{};
};

// Version 9.4 asks six questions; 9.5 asks the same six and then for the surface functions a
// second time. The names are cleared between the two binds so that each list stands alone.
TEST_F(Binding, LooksUpTheGlobalsInOrderAndAsksForSurfacesAgainOn95) {
    const std::vector<std::string> common = {QX_GLOBAL_PRODUCT_INFO,  QX_GLOBAL_STATE_QUERY,
                                             QX_GLOBAL_SURFACE_FUNCS, QX_GLOBAL_MESSAGE_FUNCS,
                                             QX_GLOBAL_PANEL_SERVICES, QX_GLOBAL_RASTER_SERVICES};
    std::vector<std::string> on95 = common;
    on95.push_back(QX_GLOBAL_SURFACE_FUNCS);

    lookups.productInfo = productVersionWord(9, 4);
    EXPECT_EQ(bindHostServices(recordLookup, nullptr, 0, 1), 1);
    EXPECT_EQ(lookups.names, common);

    lookups.names.clear();
    lookups.productInfo = productVersionWord(9, 5);
    EXPECT_EQ(bindHostServices(recordLookup, nullptr, 0, 1), 1);
    EXPECT_EQ(lookups.names, on95);

    EXPECT_EQ(hostServices.global, recordLookup);
    EXPECT_EQ(hostServices.stateQuery, &query);
    EXPECT_EQ(hostServices.surfaceFuncs, &surfaces);
    EXPECT_EQ(hostServices.messageFuncs, &messages);
    EXPECT_EQ(hostServices.panelFuncs, &panels);
    EXPECT_EQ(hostServices.rasterFuncs, &raster);
    // The panel services hand the lookup on to their controls.
    EXPECT_EQ(panels.globalFun, recordLookup);
    // No core library in this process: no setter, and no error for it.
    EXPECT_EQ(hostServices.normalMapSetter, nullptr);
}

// The last two cases set bits above the low 32. With all the high bits set over 9.4 and 0x1234
// added below, the version keeps the 0x1234, the major version is still 9 and the 9.5 check stays
// false.
TEST_F(Binding, TheVersionWordIsCutToItsLow32Bits) {
    const struct {
        uintptr_t word;
        uint32_t version;
        uint32_t major;
        bool atLeast95;
    } cases[] = {
        {productVersionWord(9, 4), productVersionWord(9, 4), 9, false},
        {productVersionWord(9, 5), productVersionWord(9, 5), 9, true},
        {productVersionWord(10, 0), productVersionWord(10, 0), 10, true},
        {uintptr_t(0xFFFFFFFF00000000ull) | productVersionWord(9, 4) | 0x1234, productVersionWord(9, 4) | 0x1234, 9,
         false},
        {uintptr_t(0x0000000100000000ull) | productVersionWord(11, 1), productVersionWord(11, 1), 11, true},
    };
    for (const auto& c : cases) {
        lookups.productInfo = c.word;
        bindHostServices(recordLookup, nullptr, 0, 1);
        EXPECT_EQ(hostServices.hostVersion, c.version);
        EXPECT_EQ(hostMajorVersion(), c.major);
        EXPECT_EQ(hostIsAtLeast95(hostServices.hostVersion), c.atLeast95);
    }
}

// The erasures add up: the first bind lacks panels, rasters and messages and still succeeds, and
// taking away the state query as well makes the next one fail.
TEST_F(Binding, FailsOnlyForWhatTheCommandsCannotDoWithout) {
    lookups.productInfo = productVersionWord(10, 0);
    lookups.answers.erase(QX_GLOBAL_PANEL_SERVICES);
    lookups.answers.erase(QX_GLOBAL_RASTER_SERVICES);
    lookups.answers.erase(QX_GLOBAL_MESSAGE_FUNCS);
    EXPECT_EQ(bindHostServices(recordLookup, nullptr, 0, 1), 1);
    EXPECT_EQ(hostServices.panelFuncs, nullptr);

    lookups.answers.erase(QX_GLOBAL_STATE_QUERY);
    EXPECT_EQ(bindHostServices(recordLookup, nullptr, 0, 1), 0);

    // A null lookup has to be refused before it is called.
    EXPECT_EQ(bindHostServices(nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(hostServices.messageFuncs, nullptr);
}

}  // namespace
