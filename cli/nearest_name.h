// The name a user most likely meant, for "did you mean" in messages about
// a misspelt server, option or command.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Of `names`, the one closest to `given` (case ignored, leading dashes
// ignored), or "" when none is close enough to be a likely slip: a name
// that holds the given letters in order (`--outdir` in `--output-dir`),
// else one within a few typing mistakes.
std::string nearestName(const std::string& given, const std::vector<std::string>& names);

// `message`, with "; did you mean X?" when a name is close to `given`.
std::string withNearestName(const std::string& message, const std::string& given,
                            const std::vector<std::string>& names);

}  // namespace cli
