// An object loaded from its file or saved to one, by the path's extension,
// or from standard input / to standard output for "-" in the format that
// `extension` names (".obj"). What the format says of the file (its
// FileNotes) is printed on standard error as host messages are.
#pragma once

#include <string>

#include "cli/output_settings.h"
#include "modeler/formats/object_files.h"

namespace cli {

// False with what to do when `path` cannot be an object file whatever it
// holds: a folder (give its files, with the wildcard its object files
// want). Checked for every input before anything is loaded or saved.
bool checkObjectInput(const std::string& path, std::string* error);

// Both give false with the reason.
bool loadObject(const std::string& path, const std::string& extension, const modeler::ObjectFileOptions& options,
                const OutputSettings& printing, modeler::Object* object, std::string* error);
// A save into a file joins `group` (null: a save of its own).
bool saveObject(const std::string& path, const std::string& extension, const modeler::Object& object,
                const modeler::ObjectFileOptions& options, const OutputSettings& printing, modeler::SaveGroup* group,
                std::string* error);

// Whether the object can be saved at `path` (in `extension`'s format for
// "-", else by the path's), false with the reason naming the element that
// the format cannot store.
bool checkObjectForOutput(const std::string& path, const std::string& extension, const modeler::Object& object,
                          const modeler::ObjectFileOptions& options, std::string* error);

}  // namespace cli
