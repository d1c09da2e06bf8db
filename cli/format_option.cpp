/*
 * Resolves format names given on the command line against the table of object file formats, and
 * checks inputs against the result. A resolved format is passed on as its extension, the form in
 * which named files are compared with it.
 */
#include "cli/format_option.h"

#include <algorithm>
#include <cctype>

#include "modeler/formats/object_files.h"

namespace cli {

bool formatExtension(const std::string& option, const std::string& name, bool forWriting, std::string* extension,
                     std::string* error) {
    // "OBJ", "obj" and ".obj" all become ".obj"; an empty name stays empty. The unsigned char
    // parameter keeps tolower defined for bytes above 127.
    std::string wanted = name.empty() || name[0] == '.' ? name : "." + name;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string known = std::string(forWriting ? "writes: " : "reads: ") + modeler::formatNames(forWriting);
    for (const modeler::ObjectFileFormat& format : modeler::objectFileFormats()) {
        if (wanted != format.extension && wanted != "." + modeler::formatName(format)) continue;
        // A known format that lacks the needed direction gets its own message instead of "unknown
        // format".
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

std::string readableExtensions() {
    std::string list;
    for (const modeler::ObjectFileFormat& format : modeler::objectFileFormats())
        if (format.load) list += (list.empty() ? "" : ", ") + std::string(format.extension);
    return list;
}

// The extension must come in empty: it is set only when a format is named, and a leftover value
// would count as one.
bool checkInputFormat(const std::string& inputFormat, const std::vector<std::string>& inputs, std::string* extension,
                      std::string* error) {
    if (!inputFormat.empty() && !formatExtension("--input-format", inputFormat, false, extension, error)) return false;
    for (const std::string& input : inputs) {
        if (input == "-" && extension->empty()) {
            *error = "reading standard input (\"-\") wants --input-format (" + modeler::formatNames(false) + ")";
            return false;
        }
        const modeler::ObjectFileFormat* format = modeler::objectFileFormat(input);
        // With a format named, a file must have that same extension, and one of no known format is
        // refused too. Without it, files pass here whatever their extension.
        if (input != "-" && !extension->empty() && !(format && *extension == format->extension)) {
            *error = "--input-format " + inputFormat + " names the format of standard input; " + input +
                     " is read by its extension";
            return false;
        }
    }
    return true;
}

}  // namespace cli
