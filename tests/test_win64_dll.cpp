// The Win64 files a user installs, read as PE images: the plug-in DLL exports
// `_mod_descrip` and nothing else, the stand-in core libraries export
// "SurfSetNormMap" (or, in noexport/, lack it on purpose), and no file needs a
// DLL beyond the system's own, so the C++ runtime is linked in.
//
// The Win64 suite reads its own bin folder; the Linux suite reads the Win64
// build named by QX_WIN64_BUILD_DIR when there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/bin_dir.h"

namespace {

// The parts of a PE image this test looks at.
struct PeImage {
    bool valid = false;
    std::string fault;  // why the file could not be read as a Win64 image
    bool isDll = false;
    std::vector<std::string> exports;
    std::vector<std::string> imports;  // DLL names, normal and delay-loaded
};

class PeReader {
public:
    explicit PeReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    PeImage read() {
        PeImage image;
        uint32_t header = u32(0x3C);
        if (u16(0) != 0x5A4D || u32(header) != 0x00004550) return fail(image, "no PE signature");
        if (u16(header + 4) != 0x8664) return fail(image, "not an x86-64 image");
        uint16_t sectionCount = u16(header + 6);
        uint16_t optionalSize = u16(header + 20);
        image.isDll = (u16(header + 22) & 0x2000) != 0;
        size_t optional = header + 24;
        if (u16(optional) != 0x20B) return fail(image, "not a PE32+ image");
        sections_ = optional + optionalSize;
        sectionCount_ = sectionCount;
        uint32_t directoryCount = u32(optional + 108);
        auto directory = [&](uint32_t index) { return index < directoryCount ? u32(optional + 112 + 8 * index) : 0u; };

        if (uint32_t exportRva = directory(0)) {
            size_t table = offsetOf(exportRva);
            uint32_t nameCount = u32(table + 24);
            size_t names = offsetOf(u32(table + 32));
            for (uint32_t i = 0; i < nameCount && !broken_; ++i) image.exports.push_back(text(u32(names + 4 * i)));
        }
        // Import descriptors are 20 bytes, delay-load descriptors 32; both
        // lists end with an all-zero record and name the DLL at offset 12 / 4.
        readDllNames(directory(1), 20, 12, &image.imports);
        readDllNames(directory(13), 32, 4, &image.imports);
        if (broken_) return fail(image, "a table points outside the file");
        image.valid = true;
        return image;
    }

private:
    PeImage& fail(PeImage& image, const char* why) {
        image.fault = why;
        return image;
    }
    uint32_t u16(size_t at) {
        if (at + 2 > bytes_.size()) return broken_ = true, 0;
        return uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8;
    }
    uint32_t u32(size_t at) {
        if (at + 4 > bytes_.size()) return broken_ = true, 0;
        return u16(at) | u16(at + 2) << 16;
    }
    size_t offsetOf(uint32_t rva) {
        for (uint32_t i = 0; i < sectionCount_; ++i) {
            size_t section = sections_ + 40 * i;
            uint32_t address = u32(section + 12);
            uint32_t size = std::max(u32(section + 8), u32(section + 16));
            if (rva >= address && rva < address + size) return rva - address + u32(section + 20);
        }
        broken_ = true;
        return 0;
    }
    std::string text(uint32_t rva) {
        std::string out;
        for (size_t at = offsetOf(rva); !broken_ && at < bytes_.size() && bytes_[at]; ++at) out += char(bytes_[at]);
        return out;
    }
    void readDllNames(uint32_t rva, size_t recordSize, size_t nameField, std::vector<std::string>* names) {
        if (!rva) return;
        for (size_t record = offsetOf(rva); !broken_; record += recordSize) {
            uint32_t nameRva = u32(record + nameField);
            if (nameRva == 0) break;
            names->push_back(text(nameRva));
        }
    }

    std::vector<uint8_t> bytes_;
    size_t sections_ = 0;
    uint32_t sectionCount_ = 0;
    bool broken_ = false;
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// DLLs every Windows installation has. Anything else (libstdc++-6.dll,
// libgcc_s_seh-1.dll, libwinpthread-1.dll) would have to be shipped beside
// the plug-in, and a host would fail to load it without them.
bool isSystemDll(const std::string& name) {
    static const char* const kSystem[] = {"kernel32.dll", "msvcrt.dll", "ucrtbase.dll", "ntdll.dll",
                                          "user32.dll",   "advapi32.dll"};
    std::string n = lower(name);
    if (n.rfind("api-ms-win-", 0) == 0) return true;
    return std::find(std::begin(kSystem), std::end(kSystem), n) != std::end(kSystem);
}

// The Win64 bin folder, or empty when this suite has none to read.
std::string win64BinDir() {
#ifdef _WIN32
    return qxtest::binDir();
#else
    const char* build = std::getenv("QX_WIN64_BUILD_DIR");
    return build && *build ? std::string(build) + "/bin" : std::string();
#endif
}

PeImage readImage(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        PeImage missing;
        missing.fault = "cannot open " + path;
        return missing;
    }
    return PeReader(std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {})).read();
}

struct InstalledFile {
    const char* path;  // within the bin folder
    bool dll;
    std::vector<std::string> exports;  // exactly these, in name order
    bool checkExports;                 // programs export nothing of interest
};

class Win64Files : public ::testing::TestWithParam<InstalledFile> {
protected:
    void SetUp() override {
        bin_ = win64BinDir();
        if (bin_.empty()) GTEST_SKIP() << "no Win64 build to read: set QX_WIN64_BUILD_DIR (scripts/test.sh --win64 does)";
    }
    std::string bin_;
};

TEST_P(Win64Files, AreWin64ImagesWithTheirExportsAndOnlySystemImports) {
    const InstalledFile& expected = GetParam();
    PeImage image = readImage(bin_ + "/" + expected.path);
    ASSERT_TRUE(image.valid) << expected.path << ": " << image.fault;
    EXPECT_EQ(image.isDll, expected.dll) << expected.path;
    if (expected.checkExports) {
        std::vector<std::string> exports = image.exports;
        std::sort(exports.begin(), exports.end());
        EXPECT_EQ(exports, expected.exports) << expected.path;
    }
    EXPECT_FALSE(image.imports.empty()) << expected.path << ": no imports read at all";
    for (const std::string& dll : image.imports)
        EXPECT_TRUE(isSystemDll(dll)) << expected.path << " needs " << dll << ", which Windows does not ship";
}

INSTANTIATE_TEST_SUITE_P(
    Installed, Win64Files,
    ::testing::Values(InstalledFile{"qx_shadeloom.dll", true, {"_mod_descrip"}, true},
                      InstalledFile{"gcore9.dll", true, {"SurfSetNormMap", "qxCoreBind"}, true},
                      InstalledFile{"gcore.dll", true, {"SurfSetNormMap", "qxCoreBind"}, true},
                      InstalledFile{"noexport/gcore9.dll", true, {"qxCoreBind"}, true},
                      InstalledFile{"noexport/gcore.dll", true, {"qxCoreBind"}, true},
                      InstalledFile{"shadeloom.exe", false, {}, false}),
    [](const ::testing::TestParamInfo<InstalledFile>& info) {
        std::string name;
        for (const char* c = info.param.path; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
