// --input-format and --output-format: a format named on the command line
// ("obj", ".OBJ") as the extension of the format table (".obj").
#pragma once

#include <string>
#include <vector>

namespace cli {

// The extension of the format `name` names, or false with the reason
// naming `option`: a format unknown, or one that is not read (or, with
// `forWriting`, not written).
bool formatExtension(const std::string& option, const std::string& name, bool forWriting, std::string* extension,
                     std::string* error);

// The extensions of the formats read, ".json, .obj, .lwo", for the help.
std::string readableExtensions();

// --input-format (`inputFormat` as given, "" when not) against the objects
// read: it names the format of standard input ("-"), which wants it, and a
// file's own extension must agree with it. Sets *extension to the format's.
bool checkInputFormat(const std::string& inputFormat, const std::vector<std::string>& inputs, std::string* extension,
                      std::string* error);

}  // namespace cli
