#include "cli/format_option.h"

#include <algorithm>
#include <cctype>

#include "modeler/formats/object_files.h"

namespace cli {

bool formatExtension(const std::string& option, const std::string& name, bool forWriting, std::string* extension,
                     std::string* error) {
    std::string wanted = name.empty() || name[0] == '.' ? name : "." + name;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string known = std::string(forWriting ? "writes: " : "reads: ") + modeler::formatNames(forWriting);
    for (const modeler::ObjectFileFormat& format : modeler::objectFileFormats()) {
        if (wanted != format.extension && wanted != "." + modeler::formatName(format)) continue;
        if (forWriting ? !format.save : !format.load) {
            *error = option + ": " + modeler::formatName(format) + " is " + (forWriting ? "read, not written" : "written, not read") +
                     " (" + known + ")";
            return false;
        }
        *extension = format.extension;
        return true;
    }
    *error = option + ": unknown format \"" + name + "\" (" + known + ")";
    return false;
}

}  // namespace cli
