// Object files by extension. Each format is one entry of the table in
// object_files.cpp: a loader and a saver. To add a format, write its two
// functions in a file of their own and add one line to that table.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "modeler/atomic_file.h"
#include "modeler/object.h"

namespace modeler {

// A line for the user about a file read or written.
struct FileNote {
    bool warning = false;  // else information
    std::string text;
};

// Settings a format may use when it reads or writes a file. Formats that hold
// everything (JSON) ignore them; a format that lacks some of the host's state
// takes it from here. Add fields as formats need them.
struct ObjectFileOptions {
    // Smoothing angle of the surfaces a format has to create, in degrees.
    double smoothingAngleDegrees = 89.5;
    // Read numbered smoothing groups as bit masks instead of group numbers.
    bool smoothingGroupsAsMask = false;
    // The name of an object read from standard input ("" gives a format
    // that names objects after their file the name "stdin").
    std::string objectName;
    // Where a format tells what the user should know about a file it read or
    // wrote (a conversion it made, something it could not keep); null: nowhere.
    std::vector<FileNote>* notes = nullptr;
    // The file a save writes (saveObjectFile sets it); empty for standard
    // output. Files a format names from its own (images, a material
    // library) are named relative to it.
    std::string outputPath;
};

// A file a save writes beside the object's own, as one more output of the
// same save: an OBJ file's material library.
struct CompanionFile {
    std::string path;
    std::string bytes;
};

void addFileNote(const ObjectFileOptions& options, bool warning, std::string text);

// Both give false with a reason in *error; a loader fills *object only on
// success. A loader reads the whole content of a source (`name` names it in
// messages: a path, or "-" for standard input); a saver writes through a sink
// and never opens a file itself, so that every save can be made atomic.
using ObjectLoader = bool (*)(const std::string& name, std::string_view bytes, const ObjectFileOptions& options,
                              Object* object, std::string* error);
using ObjectSaver = bool (*)(OutputSink* sink, const Object& object, const ObjectFileOptions& options,
                             std::string* error);

// False, with "cannot write the object as FORMAT: surface 2's name holds a
// line break, which FORMAT cannot store" in *error, when the object holds a
// value the format cannot store. Every saver asks first and writes nothing
// then; callers may ask before a long run, too.
using ObjectChecker = bool (*)(const Object& object, const ObjectFileOptions& options, std::string* error);

// Reads a file itself (in blocks, say) instead of being handed all of it.
using ObjectFileLoader = bool (*)(const std::string& path, const ObjectFileOptions& options, Object* object,
                                  std::string* error);

// The companion files a save of the object to options.outputPath writes.
using ObjectCompanions = void (*)(const Object& object, const ObjectFileOptions& options,
                                  std::vector<CompanionFile>* files);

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
// file and its companions together (all or none, see save_group.h).
bool loadObjectFile(const std::string& path, const ObjectFileOptions& options, Object* object,
                    std::string* error);
bool saveObjectFile(const std::string& path, const Object& object, const ObjectFileOptions& options,
                    std::string* error);

// The same for data already in memory (standard input) and for an open
// stream (standard output); `extension` picks the format (".obj").
bool loadObjectFromBytes(const std::string& name, std::string_view bytes, const std::string& extension,
                         const ObjectFileOptions& options, Object* object, std::string* error);
bool writeObjectToStream(std::FILE* stream, const std::string& extension, const Object& object,
                         const ObjectFileOptions& options, std::string* error);

}  // namespace modeler
