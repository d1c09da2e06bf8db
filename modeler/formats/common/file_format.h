// What a file format is to the format table (object_files.h): the options
// and notes of a read or a write, and the functions a format gives the table.
// Every format writes to this contract and sees nothing of the table above it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "modeler/object/object.h"
#include "modeler/saving/output_sink.h"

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
    // The threads a format may read and write with, the calling one
    // included: 0 takes the machine's, at most kMostFileThreads. Every count
    // gives the same object and the same bytes.
    unsigned threads = 0;
    // The text a thread takes at a time, for tests that want chunk
    // boundaries everywhere; 0: the format's own size.
    size_t chunkBytes = 0;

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

constexpr unsigned kMostFileThreads = 8;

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

}  // namespace modeler
