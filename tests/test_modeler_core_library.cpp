// The host's core library: loaded under the name of the host version before
// the plug-in, found by that name in the process, serving "SurfSetNormMap",
// and gone with its Modeler.
#include <gtest/gtest.h>

#include "host/lw_globals.h"
#include "host/platform_module.h"
#include "modeler/system/dynamic_library.h"
#include "support/test_support.h"

namespace {

using modeler::Modeler;
using qxtest::ObjectBuilder;

// The smallest object these tests need: a host version, the choice of having a core library, and
// one surface. setThroughCoreLibrary depends on that surface, as it passes the first one to the
// setter.
modeler::Object withSurface(uint32_t major, uint32_t minor, bool core = true) {
    return ObjectBuilder().host(major, minor).coreLibrary(core).surface("S", 30).build();
}

// Calls the loaded core library's "SurfSetNormMap" (as the plug-in finds it)
// on the object's first surface; false when the export is not there.
bool setThroughCoreLibrary(Modeler& host, const std::string& module, const char* mapName) {
    // Set from inside the callback through the reference capture, because the callback's own
    // return value goes to the host as the result of the activation.
    bool found = false;
    host.activateWith([&](int32_t, GlobalFunc global, LWModCommand*) {
        // Looks among the modules already loaded in the process and does not load one, so a wrong
        // module name gives null and the setter is not called.
        auto setter = reinterpret_cast<SurfSetNormMapFunc>(findLoadedModuleExport(module.c_str(), QX_CORE_SET_NORMAL_MAP));
        auto* surfaces = static_cast<LWSurfaceFuncs*>(global(QX_GLOBAL_SURFACE_FUNCS, 0));
        found = setter != nullptr;
        if (setter) setter(surfaces->first(), mapName);
        return 0;
    });
    return found;
}

TEST(CoreLibrary, IsLoadedUnderTheNameOfTheHostVersion) {
    struct Case {
        uint32_t major, minor;
        bool core;
        const char* loaded;  // "" for none
    };
    // The major version decides: 9.0 and 9.5 both take gcore9.dll, 10 and 11 take gcore.dll. The
    // last case has a version but no core library.
    for (const Case& c : {Case{9, 5, true, "gcore9.dll"}, Case{9, 0, true, "gcore9.dll"}, Case{10, 0, true, "gcore.dll"},
                          Case{11, 0, true, "gcore.dll"}, Case{11, 0, false, ""}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        {
            // The inner braces end the host's life before the two checks after them; without them
            // the library would still be loaded there.
            auto host = qxtest::loadedModeler(withSurface(c.major, c.minor, c.core));
            ASSERT_TRUE(host);
            EXPECT_EQ(host->loadedCoreLibrary(), c.loaded);
            // Both names are checked in each case, so a library loaded in addition to the right
            // one is noticed too.
            EXPECT_EQ(modeler::libraryLoaded("gcore9.dll"), std::string(c.loaded) == "gcore9.dll");
            EXPECT_EQ(modeler::libraryLoaded("gcore.dll"), std::string(c.loaded) == "gcore.dll");
        }
        // Gone with its Modeler, so the next one may load the other.
        EXPECT_FALSE(modeler::libraryLoaded("gcore9.dll"));
        EXPECT_FALSE(modeler::libraryLoaded("gcore.dll"));
    }
}

TEST(CoreLibrary, ItsSetterReachesTheHostThatLoadedIt) {
    auto host = qxtest::loadedModeler(withSurface(10, 0));
    ASSERT_TRUE(host);
    EXPECT_TRUE(setThroughCoreLibrary(*host, "gcore.dll", "QX_VNormals"));
    // Read from the host's own object and not through the plug-in interface, which shows that the
    // call arrived at this host.
    EXPECT_EQ(host->object().surfaces[0].normalMap, std::string("QX_VNormals"));
    // A null name clears the map: the optional is empty afterwards and does not hold an empty
    // string.
    EXPECT_TRUE(setThroughCoreLibrary(*host, "gcore.dll", nullptr));
    EXPECT_FALSE(host->object().surfaces[0].normalMap);
    // A version 10 host has gcore.dll loaded, so the other name is not found.
    EXPECT_FALSE(setThroughCoreLibrary(*host, "gcore9.dll", "QX_VNormals"));
    EXPECT_TRUE(qxtest::hostIsClean(*host));
}

TEST(CoreLibrary, CanLackTheExport) {
    modeler::HostOptions options;
    // Must be set before loadedModeler, which takes the options when it creates the host.
    options.faults.coreExportMissing = true;
    auto host = qxtest::loadedModeler(withSurface(9, 5), options);
    ASSERT_TRUE(host);
    // The library is there and its export is not, a different case from having no library at all,
    // although both make the lookup fail.
    EXPECT_TRUE(modeler::libraryLoaded("gcore9.dll"));
    EXPECT_FALSE(setThroughCoreLibrary(*host, "gcore9.dll", "QX_VNormals"));
    EXPECT_FALSE(host->object().surfaces[0].normalMap);
}

TEST(CoreLibrary, FollowsAVersionChangedAfterLoading) {
    auto host = qxtest::loadedModeler(withSurface(9, 5));
    ASSERT_TRUE(host);
    // Changes the version in the live object. The next activation, inside setThroughCoreLibrary,
    // finds the library for version 10, and the old one has been unloaded.
    host->object().hostMajor = 10;
    EXPECT_TRUE(setThroughCoreLibrary(*host, "gcore.dll", "M"));
    EXPECT_EQ(host->loadedCoreLibrary(), "gcore.dll");
    EXPECT_FALSE(modeler::libraryLoaded("gcore9.dll"));
    // Taking the library away works the same way: by the next activation it is gone, and its name
    // is empty.
    host->object().coreLibrary = false;
    EXPECT_FALSE(setThroughCoreLibrary(*host, "gcore.dll", "M"));
    EXPECT_EQ(host->loadedCoreLibrary(), "");
}

TEST(PluginLoading, RefusesWhatIsNotAPlugin) {
    // Built directly and not through loadedModeler, because this test needs a host that has no
    // plug-in yet.
    Modeler host(withSurface(11, 0));
    std::string error;
    EXPECT_FALSE(host.loadPlugin(qxtest::binDir() + "/no_such_plugin.so", &error));
    EXPECT_NE(error.find("cannot load the plug-in"), std::string::npos) << error;
    // A shared library without a module descriptor.
    EXPECT_FALSE(host.loadPlugin(qxtest::binDir() + "/gcore9.dll", &error));
    EXPECT_NE(error.find("exports no _mod_descrip"), std::string::npos) << error;
    // Neither failed attempt may leave the host half loaded, so activating even a real server name
    // gives -1.
    EXPECT_FALSE(host.pluginLoaded());
    EXPECT_EQ(host.activate("QX_UpdateVNorms"), -1);
}

TEST(PluginLoading, ActivatesOnlyServersItHas) {
    auto host = qxtest::loadedModeler(withSurface(11, 0));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->servers().size(), 5u);
    // An unknown server and a missing plug-in give the same -1; the last check repeats it with a
    // name that exists, after unloading.
    EXPECT_EQ(host->activate("QX_NoSuchServer"), -1);
    host->unloadPlugin();
    EXPECT_FALSE(host->pluginLoaded());
    EXPECT_EQ(host->activate("QX_UpdateVNorms"), -1);
}

}  // namespace
