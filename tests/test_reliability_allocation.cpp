// Every command with each of the plug-in's allocations failing in turn, through
// the real path. The test program provides malloc, calloc, realloc, free and
// the nothrow forms of operator new itself; a call from inside the loaded plug-in
// library (told by its return address) can be made to fail, everything else
// is served as usual. Whichever allocation fails, the command returns, gives
// back every block it took, leaves no edit, undo group, panel or raster
// behind, and leaves the object as it
// was, as a run without the failure leaves it, or, for the Edit Smooth Groups
// panel's normal update, with the tag change kept but no normals written;
// and whenever the work was left undone an error message says memory ran short.
//
// Linux builds without a sanitizer only: the sanitizers bring allocators of
// their own, and other platforms bind the plug-in's calls differently. Where
// the plug-in's calls do not reach these functions the test is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "host/lw_types.h"
#include "modeler/panels/panels.h"
#include "support/test_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QX_OWN_ALLOCATOR 0
#endif
#endif
#if !defined(QX_OWN_ALLOCATOR) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define QX_OWN_ALLOCATOR 1
#endif
#ifndef QX_OWN_ALLOCATOR
#define QX_OWN_ALLOCATOR 0
#endif

#if QX_OWN_ALLOCATOR
#include <dlfcn.h>
#include <link.h>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {

// The loaded plug-in's code, and the allocation of it that is to fail.
struct AllocationFault {
    uintptr_t codeBegin = 0;
    uintptr_t codeEnd = 0;
    bool armed = false;
    long failAt = -1;  // the index among the plug-in's allocations since armed; -1 none
    long seen = 0;
    bool failed = false;
};
AllocationFault allocationFault;

// The blocks the plug-in took and has not given back, kept by address in an
// open-addressed table of fixed size, since nothing here may allocate. Blocks
// are recognised when they are freed, whoever frees them: the plug-in's
// delete reaches free through the C++ library.
constexpr size_t kLiveSlots = size_t(1) << 16;
constexpr uintptr_t kRemoved = 1;
uintptr_t liveBlocks[kLiveSlots];
long liveCount = 0;
bool liveOverflow = false;

size_t liveHome(uintptr_t block) { return (block >> 4) * 0x9E3779B97F4A7C15ull >> 48; }

void rememberBlock(uintptr_t block) {
    for (size_t i = liveHome(block), n = 0; n < kLiveSlots; i = (i + 1) % kLiveSlots, ++n) {
        if (liveBlocks[i] == 0 || liveBlocks[i] == kRemoved) {
            liveBlocks[i] = block;
            ++liveCount;
            return;
        }
    }
    liveOverflow = true;
}

void forgetBlock(uintptr_t block) {
    if (liveCount == 0) return;
    for (size_t i = liveHome(block), n = 0; n < kLiveSlots && liveBlocks[i] != 0; i = (i + 1) % kLiveSlots, ++n) {
        if (liveBlocks[i] == block) {
            liveBlocks[i] = kRemoved;
            --liveCount;
            return;
        }
    }
}

void forgetAllBlocks() {
    std::memset(liveBlocks, 0, sizeof liveBlocks);
    liveCount = 0;
    liveOverflow = false;
}

bool fromPlugin(void* caller) {
    uintptr_t address = reinterpret_cast<uintptr_t>(caller);
    return allocationFault.armed && address >= allocationFault.codeBegin && address < allocationFault.codeEnd;
}

// No allocation in here: it runs inside malloc.
bool failsNow(void* caller) {
    AllocationFault& f = allocationFault;
    if (!fromPlugin(caller)) return false;
    bool fail = f.seen++ == f.failAt;
    f.failed = f.failed || fail;
    return fail;
}

void* taken(void* caller, void* block) {
    if (block && fromPlugin(caller)) rememberBlock(reinterpret_cast<uintptr_t>(block));
    return block;
}

int findPlugin(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    size_t length = name ? std::strlen(name) : 0;
    const char suffix[] = "qx_shadeloom.so";
    if (length < sizeof suffix - 1 || std::strcmp(name + length - (sizeof suffix - 1), suffix) != 0) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        allocationFault.codeBegin = info->dlpi_addr + segment.p_vaddr;
        allocationFault.codeEnd = allocationFault.codeBegin + segment.p_memsz;
    }
    return 1;
}

}  // namespace

extern "C" void* malloc(size_t size) {
    void* caller = __builtin_return_address(0);
    return failsNow(caller) ? nullptr : taken(caller, __libc_malloc(size));
}

extern "C" void* calloc(size_t count, size_t size) {
    void* caller = __builtin_return_address(0);
    return failsNow(caller) ? nullptr : taken(caller, __libc_calloc(count, size));
}

extern "C" void* realloc(void* block, size_t size) {
    void* caller = __builtin_return_address(0);
    if (failsNow(caller)) return nullptr;
    void* moved = __libc_realloc(block, size);
    if (moved || size == 0) forgetBlock(reinterpret_cast<uintptr_t>(block));
    return taken(caller, moved);
}

extern "C" void free(void* block) {
    if (block) forgetBlock(reinterpret_cast<uintptr_t>(block));
    __libc_free(block);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    void* caller = __builtin_return_address(0);
    return failsNow(caller) ? nullptr : taken(caller, __libc_malloc(size ? size : 1));
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    void* caller = __builtin_return_address(0);
    return failsNow(caller) ? nullptr : taken(caller, __libc_malloc(size ? size : 1));
}
#endif

namespace {

using modeler::Object;

struct Command {
    const char* server;
    const char* script;
};

// As in the fault matrix: group 1 on for the selected polygons (once with the
// normal update), group 2 selected. Both panels run their census as they draw
// the "Used" popup; the scripts do not depend on what it found.
const Command kCommands[] = {
    {"QX_UpdateVNorms", nullptr},
    {"QX_ClearVNorms", nullptr},
    {"QX_ClearSurfVNorms", nullptr},
    {"QX_EditSmGroups", "key 1; ok"},
    {"QX_EditSmGroups", "key 1; toggle \"Update VNorms\"; ok"},
    {"QX_SelBySmGroup", "key 2; button \"Select\""},
};

// A bent strip of quads around a point shared by eight of them (so that
// point needs corner entries beyond its six inline ones), tagged, two
// selected, on three surfaces, with values in the map.
Object fixture() {
    qxtest::ObjectBuilder b;
    b.surface("Smooth", 80).surface("Named", 80, std::string("QX_VNormals")).surface("Other", 80);
    b.fan(8, "Smooth");
    uint32_t p = b.point(3, 0, 0), q = b.point(4, 0, 0.5), r = b.point(4, 1, 0.5), s = b.point(3, 1, 0);
    b.polygon({p, q, r, s}, "Named", "0:2", true);
    b.polygon({s, r, q}, "Other", "4:6", true);
    Object object = b.build();
    object.layers[0].polygons.setTag(0, kTypeSmGr, "0:2");
    object.layers[0].polygons.setTag(3, kTypeSmGr, "1:0");
    modeler::VertexMap map;
    map.type = kTypeNORM;
    map.name = "QX_VNormals";
    map.cornerValues[{0, 1, 0}] = {0.0f, 0.0f, 1.0f};
    map.cornerValues[{0, p, 8}] = {0.0f, 0.0f, 1.0f};
    map.pointValues[{0, q}] = {0.0f, 1.0f, 0.0f};
    object.vertexMaps.push_back(map);
    return object;
}

template <class Values>
bool sameValues(const Values& a, const Values& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        auto it = b.find(key);
        if (it == b.end() || it->second != value) return false;
    }
    return true;
}

bool sameObject(const Object& a, const Object& b) {
    if (a.layers.size() != b.layers.size() || a.vertexMaps.size() != b.vertexMaps.size()) return false;
    for (size_t s = 0; s < a.surfaces.size(); ++s)
        if (a.surfaces[s].normalMap != b.surfaces[s].normalMap) return false;
    for (size_t l = 0; l < a.layers.size(); ++l)
        for (size_t q = 0; q < a.layers[l].polygons.size(); ++q) {
            const auto& x = a.layers[l].polygons[q];
            const auto& y = b.layers[l].polygons[q];
            if (x.tags.copy() != y.tags.copy() || x.selected != y.selected) return false;
        }
    for (size_t m = 0; m < a.vertexMaps.size(); ++m) {
        const auto& x = a.vertexMaps[m];
        const auto& y = b.vertexMaps[m];
        if (!sameValues(x.cornerValues, y.cornerValues) || !sameValues(x.pointValues, y.pointValues)) return false;
    }
    return true;
}

// The tags of one object with the normal map and surfaces of another.
Object tagsOnly(const Object& tagged, const Object& rest) {
    Object mixed = rest;
    for (size_t l = 0; l < mixed.layers.size(); ++l)
        for (size_t q = 0; q < mixed.layers[l].polygons.size(); ++q)
            qxtest::setPolygonTags(mixed.layers[l].polygons, q, tagged.layers[l].polygons[q].tags);
    return mixed;
}

struct Outcome {
    Object object;
    bool failed = false;  // an allocation was made to fail
    long allocations = 0;
    bool toldShortOfMemory = false;  // an error message said memory ran short
};

Outcome run(const Command& command, const Object& before, long failAt) {
    Outcome outcome;
    auto host = qxtest::loadedModeler(before);
    if (!host) return outcome;
#if QX_OWN_ALLOCATOR
    dl_iterate_phdr(findPlugin, nullptr);
#endif
    if (command.script) {
        std::string error;
        EXPECT_TRUE(host->panels().setEventScript(command.script, &error)) << error;
    }
#if QX_OWN_ALLOCATOR
    allocationFault.seen = 0;
    allocationFault.failed = false;
    forgetAllBlocks();
    allocationFault.failAt = failAt;
    allocationFault.armed = true;
#else
    (void)failAt;
#endif
    int32_t result = host->activate(command.server);
#if QX_OWN_ALLOCATOR
    allocationFault.armed = false;
    outcome.failed = allocationFault.failed;
    outcome.allocations = allocationFault.seen;
    EXPECT_EQ(liveCount, 0) << "blocks the plug-in did not give back";
    EXPECT_FALSE(liveOverflow);
#endif
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(qxtest::hostIsClean(*host));
    EXPECT_EQ(host->panels().livePanels(), 0);
    EXPECT_EQ(host->panels().liveRasters(), 0);
    EXPECT_TRUE(host->panels().panelFaults().empty());
    for (const modeler::HostMessage& message : host->messages())
        if (message.kind == modeler::MessageKind::Error && message.text.rfind("Not enough memory", 0) == 0)
            outcome.toldShortOfMemory = true;
    outcome.object = host->object();
    return outcome;
}

TEST(ReliabilityAllocation, EveryCommandSurvivesEachFailedAllocation) {
    if (!QX_OWN_ALLOCATOR) GTEST_SKIP() << "needs a Linux build without sanitizers";
    const Object before = fixture();
    for (const Command& command : kCommands) {
        std::string name = std::string(command.server) + (command.script ? std::string(" / ") + command.script : "");
        SCOPED_TRACE(name);
        Outcome clean = run(command, before, -1);
        if (clean.allocations == 0 && command.server == std::string("QX_UpdateVNorms"))
            GTEST_SKIP() << "the plug-in's allocations do not reach this program's allocator";
        EXPECT_FALSE(sameObject(before, clean.object)) << "the command had nothing to do";
        for (long failAt = 0; failAt < clean.allocations; ++failAt) {
            SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " + std::to_string(clean.allocations) +
                         " fails");
            Outcome faulted = run(command, before, failAt);
            EXPECT_TRUE(faulted.failed);
            bool asBefore = sameObject(before, faulted.object);
            bool asWithout = sameObject(clean.object, faulted.object);
            bool tagsKept = sameObject(tagsOnly(clean.object, before), faulted.object);
            EXPECT_TRUE(asBefore || asWithout || (command.script && tagsKept))
                << "the object was left half changed";
            // Work left undone for want of memory is never passed off as done.
            EXPECT_TRUE(faulted.toldShortOfMemory || asWithout) << "memory ran short without a word";
        }
    }
}

}  // namespace
