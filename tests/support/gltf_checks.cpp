/*
 * Runs node and gltfpack as shell commands and turns their outcome into a string, empty on success
 * and otherwise holding what they printed. The availability checks should be asked first, since
 * the problem checks take the tools as installed. Output goes through scratch files because the
 * shell helper hands back just an exit code.
 */
#include "support/gltf_checks.h"

#include <filesystem>

#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"

namespace qxtest {

namespace fs = std::filesystem;

namespace {

// Three parents up from tests/support/gltf_checks.cpp is the source root, from which the
// tests/gltf paths start.
const fs::path kSourceFolder = fs::path(__FILE__).parent_path().parent_path().parent_path();

}  // namespace

bool gltfValidatorAvailable(std::string* why) {
#ifdef _WIN32
    *why = "the validator runs under node on Linux";
    return false;
#else
    if (shellExitCode("command -v node >/dev/null 2>&1") != 0) {
        *why = "node is not installed";
        return false;
    }
    if (!fs::exists(kSourceFolder / "tests/gltf/node_modules/gltf-validator")) {
        *why = "the glTF Validator is not installed: run npm ci in tests/gltf";
        return false;
    }
    return true;
#endif
}

std::string gltfValidatorProblems(const std::vector<std::string>& files) {
    std::string arguments;
    for (const std::string& file : files) arguments += " " + inQuotes(file);
    const std::string report = tempPath("validator_report.txt");
    int code = shellExitCode("node " + inQuotes((kSourceFolder / "tests/gltf/validate.js").string()) + arguments +
                             " > " + inQuotes(report) + " 2>&1");
    return code == 0 ? "" : fileText(report);
}

bool gltfpackAvailable() {
#ifdef _WIN32
    return false;
#else
    return shellExitCode("command -v gltfpack >/dev/null 2>&1") == 0;
#endif
}

std::string gltfpackProblems(const std::string& glb) {
    const std::string packed = tempPath("packed.glb"), said = tempPath("gltfpack.txt");
    int code = shellExitCode("gltfpack -i " + inQuotes(glb) + " -o " + inQuotes(packed) + " > " + inQuotes(said) + " 2>&1");
    // An exit code of 0 is not enough: the packed file must also exist and hold at least one byte.
    if (code == 0 && fs::exists(packed) && fs::file_size(packed) > 0) return "";
    return glb + ": gltfpack exit code " + std::to_string(code) + ": " + fileText(said);
}

std::string gltfpackProblemsOfBytes(const std::string& bytes) {
    const std::string path = tempPath("in_memory.glb");
    writeFileBytes(path, bytes);
    return gltfpackProblems(path);
}

}  // namespace qxtest
