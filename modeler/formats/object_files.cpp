/*
 * Chooses how an object file is read or written and runs the chosen format through the function
 * pointers of one table. Loading looks at the content first and the extension second, while saving
 * goes by the extension alone. A save then checks the object before any byte is written, and puts
 * the file and its companions in place as one group. The lookups return a table entry, or null
 * with an optional message, so the entry points below stop before touching the object when no
 * format fits.
 */
#include "modeler/formats/object_files.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "modeler/formats/common/carried_maps.h"
#include "modeler/formats/common/file_threads.h"
#include "modeler/formats/common/text_check.h"
#include "modeler/formats/gltf/gltf_io.h"
#include "modeler/formats/json/json_io.h"
#include "modeler/formats/lwo/lwo_io.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/saving/atomic_file.h"
#include "modeler/saving/save_group.h"

namespace modeler {

namespace {

// The result keeps its dot and is lower case: "x/Chair.OBJ" gives ".obj". A dot before the last
// slash belongs to a folder, so "v1.2/chair" gives an empty string; both slash styles count.
std::string extensionOf(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// The extensions of the formats that can be read, or written.
std::string knownExtensions(bool forWriting) {
    std::string list;
    for (const ObjectFileFormat& format : objectFileFormats())
        if (forWriting ? format.save != nullptr : format.load != nullptr)
            list += (list.empty() ? "" : ", ") + std::string(format.extension);
    return list;
}

// The argument may come from a caller in any case, so it is lowered here; the table's own
// extensions must be lower case already. The dot is part of the match: "obj" finds nothing, ".OBJ"
// finds the OBJ entry.
const ObjectFileFormat* formatByExtension(const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const ObjectFileFormat& format : objectFileFormats())
        if (lower == format.extension) return &format;
    return nullptr;
}

// Files of other programs that users hand over, with what to do instead.
struct ForeignFormat {
    const char* extension;
    const char* advice;
};
// Searched only after the format table has no entry for the extension, and compared exactly, so
// entries are lower case with the dot, the form extensionOf returns.
constexpr ForeignFormat kForeignFormats[] = {
    {".fbx", "FBX files are not read; export the object as OBJ or LWO2 from the program that made it"},
    {".blend", "Blender files are not read; export the object from Blender with File > Export > Wavefront (.obj)"},
    {".lws", "a LightWave scene, which is not read; give the objects (.lwo) it uses"},
    {".dae", "COLLADA files are not read; export the object as OBJ or LWO2 from the program that made it"},
    {".3ds", "3DS files are not read; export the object as OBJ or LWO2 from the program that made it"},
    {".stl", "STL files are not read; export the object as OBJ from the program that made it"},
};

// A non-null result is sure to have a `load`, so callers use it unchecked. `error` may be null,
// and then no message is built.
const ObjectFileFormat* readableFormat(const std::string& name, const std::string& extension, std::string* error) {
    const ObjectFileFormat* format = formatByExtension(extension);
    if (format && format->load) return format;
    if (!error) return nullptr;
    const std::string reads = " (reads: " + knownExtensions(false) + ")";
    // An entry found at this point has no loader, as with ".glb", so the message says that the
    // format is known but only written.
    if (format) {
        *error = name + ": " + format->extension + " files are written, not read" + reads;
        return nullptr;
    }
    for (const ForeignFormat& foreign : kForeignFormats)
        if (extension == foreign.extension) {
            *error = name + ": " + foreign.advice + reads;
            return nullptr;
        }
    *error = name + ": cannot read this kind of file" + reads;
    return nullptr;
}

// The counterpart for saving: a non-null result is sure to have a `save`. The message tells a
// format that is only read from an extension that is not in the table.
const ObjectFileFormat* writableFormat(const std::string& name, const std::string& extension, std::string* error) {
    const ObjectFileFormat* format = formatByExtension(extension);
    if (format && format->save) return format;
    if (error && format)
        *error = name + ": " + format->extension + " files are read, not written (writes: " + knownExtensions(true) + ")";
    else if (error)
        *error = name + ": cannot write this kind of file (writes: " + knownExtensions(true) + ")";
    return nullptr;
}

bool checkJson(const Object& object, const ObjectFileOptions&, std::string* error) {
    return checkJsonObject(object, error);
}

bool loadJson(const std::string& name, std::string_view bytes, const ObjectFileOptions& options, Object* object,
              std::string* error) {
    return loadJsonObject(name, bytes, object, error, fileThreadCount(options), options.chunkBytes);
}

bool loadJsonFile(const std::string& path, const ObjectFileOptions& options, Object* object, std::string* error) {
    return loadJsonObjectFromFile(path, object, error, fileThreadCount(options), options.chunkBytes);
}

// Every vertex map of the object is listed as carried. The list holds pointers into
// `object.vertexMaps`, so it must not outlive the object.
bool saveJson(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string* error) {
    std::vector<const VertexMap*> every;
    for (const VertexMap& map : object.vertexMaps) every.push_back(&map);
    noteCarriedMaps(object, options, "JSON", every);
    // A chunk size of 0 is passed on as 0. Any other value is divided by 32 but kept at 1 or more,
    // so that a small setting does not turn into 0: 4096 gives 128, and 20 gives 1.
    return writeJsonObject(sink, object, error, fileThreadCount(options),
                           options.chunkBytes ? std::max<size_t>(options.chunkBytes / 32, 1) : 0);
}

// An LWO2 object under any name is read as one.
std::string extensionByContent(const std::string& path) {
    // Twelve bytes hold the start of an IFF file: "FORM", a four-byte length and the four-byte
    // form type.
    char head[12] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened is judged by its name alone; no error is reported from here.
    if (!file) return extensionOf(path);
    size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // Only the bytes really read are looked at, so a file shorter than the buffer is not judged by
    // the zeros behind them.
    return looksLikeLwo2(std::string_view(head, got)) ? ".lwo" : extensionOf(path);
}

}  // namespace

// Built on the first call and constant from then on, so the entry pointers that the lookups return
// stay valid while the program runs. The order of the entries is also the order in which the
// messages and formatNames list them.
const std::vector<ObjectFileFormat>& objectFileFormats() {
    // The values are positional and follow the fields of ObjectFileFormat, so a later field needs
    // the earlier ones spelled out: the OBJ line gives a null name and a false `binary` to reach
    // `companions`.
    static const std::vector<ObjectFileFormat> formats = {
        {".json", "stand-in object (JSON)", loadJson, saveJson, loadJsonFile, checkJson},
        {".obj", "Wavefront OBJ", loadObj, writeObj, loadObjFile, checkObj, nullptr, false, objCompanions},
        {".gltf", "glTF 2.0 (written only)", nullptr, saveGltf, nullptr, checkGltf},
        {".glb", "glTF 2.0 binary (written only)", nullptr, saveGlb, nullptr, checkGltf},
        {".lwo", "LightWave object (LWO2)", loadLwo, saveLwo, loadLwoFile, checkLwo, nullptr, true},
        // Further formats: one line each.
    };
    return formats;
}

// Adding 1 to the pointer skips the dot, so ".obj" becomes "obj".
std::string formatName(const ObjectFileFormat& format) { return format.name ? format.name : format.extension + 1; }

std::string formatNames(bool forWriting) {
    std::string names;
    for (const ObjectFileFormat& format : objectFileFormats())
        if (forWriting ? format.save != nullptr : format.load != nullptr)
            names += (names.empty() ? "" : ", ") + formatName(format);
    return names;
}

// An extension without an entry passes, as does a format without a check; the save itself refuses
// an unknown extension.
bool checkObjectForFormat(const std::string& extension, const Object& object, const ObjectFileOptions& options,
                          std::string* error) {
    const ObjectFileFormat* format = formatByExtension(extension);
    return !format || !format->check || format->check(object, options, error);
}

const ObjectFileFormat* objectFileFormat(const std::string& path) { return formatByExtension(extensionOf(path)); }

bool checkReadableFile(const std::string& path, std::string* error) {
    return readableFormat(path, extensionByContent(path), error) != nullptr;
}

bool loadObjectFile(const std::string& path, const ObjectFileOptions& options, Object* object, std::string* error) {
    const ObjectFileFormat* format = readableFormat(path, extensionByContent(path), error);
    if (!format) return false;
    if (format->loadFile) return format->loadFile(path, options, object, error);
    std::string text;
    if (!readTextFile(path, &text, error)) return false;
    return format->load(path, text, options, object, error);
}

bool loadObjectFromBytes(const std::string& name, std::string_view bytes, const std::string& extension,
                         const ObjectFileOptions& options, Object* object, std::string* error) {
    // LWO2 content wins over the extension the caller gave, as it does for files.
    const ObjectFileFormat* format = readableFormat(name, looksLikeLwo2(bytes) ? ".lwo" : extension, error);
    if (!format) return false;
    // Only the head of the data is tested, and substr shortens the range for smaller input. Binary
    // formats skip the test because their bytes need not be text.
    if (!format->binary && !looksLikeText(name, bytes.substr(0, kTextHeadSize), error)) return false;
    return format->load(name, bytes, options, object, error);
}

bool saveObjectFile(const std::string& path, const Object& object, const ObjectFileOptions& options,
                    SaveGroup* group, std::string* error) {
    const ObjectFileFormat* format = writableFormat(path, extensionOf(path), error);
    // The options are copied so that the check, the companions and the saver all see the same
    // output path, while the caller's options stay unchanged.
    ObjectFileOptions saving = options;
    saving.outputPath = path;
    if (!format || (format->check && !format->check(object, saving, error))) return false;
    std::vector<CompanionFile> companions;
    if (format->companions) format->companions(object, saving, &companions);
    // Companions are put in place with the object's file: in the caller's
    // save group, else in one of their own.
    std::optional<SaveGroup> together;
    // An own group is needed only when there are companions and the caller brought no group.
    // Pointing `group` at it sends both kinds of write below through the same group.
    if (!companions.empty() && !group) {
        std::vector<std::string> targets{path};
        for (const CompanionFile& file : companions) targets.push_back(file.path);
        together.emplace(targets, SaveOptions{});
        group = &*together;
    }
    if (!writeFileAtomically(
            path, [&](OutputSink* sink, std::string* reason) { return format->save(sink, object, saving, reason); },
            group, error))
        return false;
    for (const CompanionFile& file : companions)
        if (!writeFileAtomically(
                file.path,
                [&](OutputSink* sink, std::string* reason) {
                    if (writeBytes(sink, file.bytes)) return true;
                    if (reason) *reason = systemReason(sink->failure);
                    return false;
                },
                group, error))
            return false;
    // Only the function's own group is committed here. With a caller's group, true means that the
    // writes succeeded but still wait for that commit; a failed write returns earlier and never
    // reaches this commit.
    return !together || together->commit(error);
}

// The options go through as given, without an output path being filled in, and companions are not
// written, since the stream takes just the one file.
bool writeObjectToStream(std::FILE* stream, const std::string& extension, const Object& object,
                         const ObjectFileOptions& options, std::string* error) {
    const ObjectFileFormat* format = writableFormat("standard output", extension, error);
    if (!format || (format->check && !format->check(object, options, error))) return false;
    return writeToStream(
        stream, "standard output",
        [&](OutputSink* sink, std::string* reason) { return format->save(sink, object, options, reason); }, error);
}

}  // namespace modeler
