// The peers that judge the glTF files tests write: the Khronos glTF
// Validator (under node from tests/gltf) and gltfpack, an engine
// pipeline's optimiser. Either may be missing on a machine; CI installs both.
#pragma once

#include <string>
#include <vector>

namespace qxtest {

// Whether the validator can run here; *why says what is missing.
bool gltfValidatorAvailable(std::string* why);
// "" when the validator finds no error and no warning in any of the files,
// else its report.
std::string gltfValidatorProblems(const std::vector<std::string>& files);

// Whether gltfpack is installed.
bool gltfpackAvailable();
// "" when gltfpack reads the .glb and writes it packed, else what it said.
std::string gltfpackProblems(const std::string& glb);
// The same for the bytes of a .glb made in memory.
std::string gltfpackProblemsOfBytes(const std::string& bytes);

}  // namespace qxtest
