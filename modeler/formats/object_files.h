// Object files by extension. Each format is one entry of the table in
// object_files.cpp: a loader and a saver. To add a format, write its two
// functions (to the contract of formats/common/file_format.h) in a folder of
// its own under formats/ and add one line to that table.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "modeler/formats/common/file_format.h"
#include "modeler/object/object.h"

namespace modeler {

class SaveGroup;

struct ObjectFileFormat {
    const char* extension;  // lower case, with the dot: ".json"
    const char* description;
    ObjectLoader load;      // null when the format cannot be read
    ObjectSaver save;       // null when the format cannot be written
    ObjectFileLoader loadFile = nullptr;  // null: the whole file goes to `load`
    ObjectChecker check = nullptr;        // null: the format stores every value
    const char* name = nullptr;           // for the command line ("obj"); null: the extension without its dot
    bool binary = false;                  // read without the check that the bytes are text
    ObjectCompanions companions = nullptr;  // null: the format writes one file
};

const std::vector<ObjectFileFormat>& objectFileFormats();
// The format of a path by its extension (case-insensitive), or null.
const ObjectFileFormat* objectFileFormat(const std::string& path);
// Whether loadObjectFile has a format to read the file with (an LWO2
// object by its content, whatever its name), else false with its reason.
bool checkReadableFile(const std::string& path, std::string* error);

// What the format is called on the command line: "obj".
std::string formatName(const ObjectFileFormat& format);
// The names of every format that can be read (or written), "json, obj".
std::string formatNames(bool forWriting);

// Whether the object can be saved in the format of `extension` (".obj").
bool checkObjectForFormat(const std::string& extension, const Object& object, const ObjectFileOptions& options,
                          std::string* error);

// The format by the path's extension, or by the content where a file says
// what it is (an LWO2 FORM is read as LWO whatever its name). Loading a text
// format refuses binary data before
// reading a whole file; saving is atomic (see atomic_file.h), the object's
// file and its companions together, and with a group (save_group.h) waits
// for the group's commit.
bool loadObjectFile(const std::string& path, const ObjectFileOptions& options, Object* object,
                    std::string* error);
bool saveObjectFile(const std::string& path, const Object& object, const ObjectFileOptions& options,
                    SaveGroup* group, std::string* error);
inline bool saveObjectFile(const std::string& path, const Object& object, const ObjectFileOptions& options,
                           std::string* error) {
    return saveObjectFile(path, object, options, nullptr, error);
}

// The same for data already in memory (standard input) and for an open
// stream (standard output); `extension` picks the format (".obj").
bool loadObjectFromBytes(const std::string& name, std::string_view bytes, const std::string& extension,
                         const ObjectFileOptions& options, Object* object, std::string* error);
bool writeObjectToStream(std::FILE* stream, const std::string& extension, const Object& object,
                         const ObjectFileOptions& options, std::string* error);

}  // namespace modeler
