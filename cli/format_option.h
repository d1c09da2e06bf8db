// --input-format and --output-format: a format named on the command line
// ("obj", ".OBJ") as the extension of the format table (".obj").
#pragma once

#include <string>

namespace cli {

// The extension of the format `name` names, or false with the reason
// naming `option`: a format unknown, or one that is not read (or, with
// `forWriting`, not written).
bool formatExtension(const std::string& option, const std::string& name, bool forWriting, std::string* extension,
                     std::string* error);

}  // namespace cli
