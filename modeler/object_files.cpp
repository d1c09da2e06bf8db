/*
 * Chooses a reader or writer for an object file by the extension of its path. Loading and saving
 * look the path up in one table of formats and pass the call on through the entry's function
 * pointer, returning its result. An unknown extension, or an entry with no function for that
 * direction, fails here with a message before the object is used.
 */
#include "modeler/object_files.h"

#include <algorithm>
#include <cctype>

#include "modeler/gltf_io.h"
#include "modeler/json_io.h"
#include "modeler/obj_io.h"

namespace modeler {

namespace {

// Drops the options, which the JSON reader does not take, to fit the table's load signature.
bool loadJson(const std::string& path, const ObjectFileOptions&, Object* object, std::string* error) {
    return loadJsonObjectFile(path, object, error);
}

bool saveJson(const std::string& path, const Object& object, const ObjectFileOptions&, std::string* error) {
    return saveJsonObjectFile(path, object, error);
}

std::string extensionOf(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory, so "v1.2/mesh" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    // tolower is undefined for negative values other than EOF, which a plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

std::string knownExtensions() {
    std::string list;
    for (const ObjectFileFormat& format : objectFileFormats()) list += (list.empty() ? "" : ", ") + std::string(format.extension);
    return list;
}

}  // namespace

const std::vector<ObjectFileFormat>& objectFileFormats() {
    // Built on the first call and never changed, so the entry pointers objectFileFormat returns
    // stay valid. Extensions need their dot and lower case, because the lookup compares them
    // exactly with a lower-cased one.
    static const std::vector<ObjectFileFormat> formats = {
        {".json", "stand-in object (JSON)", loadJson, saveJson},
        {".obj", "Wavefront OBJ", loadObjFile, saveObjFile},
        {".gltf", "glTF 2.0 (written only)", nullptr, saveGltfFile},
        {".glb", "glTF 2.0 binary (written only)", nullptr, saveGlbFile},
        // Further formats: one line each.
    };
    return formats;
}

const ObjectFileFormat* objectFileFormat(const std::string& path) {
    std::string extension = extensionOf(path);
    for (const ObjectFileFormat& format : objectFileFormats())
        if (extension == format.extension) return &format;
    return nullptr;
}

bool loadObjectFile(const std::string& path, const ObjectFileOptions& options, Object* object, std::string* error) {
    const ObjectFileFormat* format = objectFileFormat(path);
    // The glTF entries are found but have a null load, so they must be stopped here before the
    // call.
    if (!format || !format->load) {
        if (error) *error = path + ": cannot read this kind of file (known: " + knownExtensions() + ")";
        return false;
    }
    return format->load(path, options, object, error);
}

bool saveObjectFile(const std::string& path, const Object& object, const ObjectFileOptions& options,
                    std::string* error) {
    const ObjectFileFormat* format = objectFileFormat(path);
    if (!format || !format->save) {
        if (error) *error = path + ": cannot write this kind of file (known: " + knownExtensions() + ")";
        return false;
    }
    return format->save(path, object, options, error);
}

}  // namespace modeler
