/*
 * Sends each object load or save either to the file at its path or, for "-", through standard
 * input or output in the format the caller names. Loading and saving both work on a copy of the
 * caller's options, so that the format's notes gather in a local list, which is printed only when
 * the work succeeded. Two further checks stand apart: one turns away folders given as inputs, the
 * other tests an object against its output format without saving it.
 */
#include "cli/object_by_path.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace cli {

namespace {

// Standard input and output carry bytes as they are, also on Windows.
void binaryStream(std::FILE* stream) {
#ifdef _WIN32
    // In Windows text mode the C library would translate line ends and take a Ctrl-Z byte as the
    // end of input, which spoils binary formats.
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

bool readStandardInput(std::string* bytes, std::string* error) {
    binaryStream(stdin);
    char buffer[1 << 16];
    // A read that gives nothing means the end of input or an error alike, so ferror has to tell
    // them apart after the loop.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) bytes->append(buffer, got);
    if (std::ferror(stdin)) {
        *error = "-: cannot read standard input";
        return false;
    }
    return true;
}

// What the format said about the file, as host messages are shown.
void printFileNotes(const std::vector<modeler::FileNote>& notes, const OutputSettings& printing) {
    for (const modeler::FileNote& note : notes)
        if (note.warning || !printing.quiet)
            std::fprintf(stderr, "%s: %s\n", note.warning ? "warning" : "info", note.text.c_str());
}

bool loadStandardInput(const std::string& extension, const modeler::ObjectFileOptions& options,
                       modeler::Object* object, std::string* error) {
    std::string bytes;
    if (!readStandardInput(&bytes, error)) return false;
    if (!modeler::loadObjectFromBytes("-", bytes, extension, options, object, error)) return false;
    // A format that names the object after its file (OBJ) named it "-".
    if (!options.objectName.empty()) object->name = options.objectName;
    else if (object->name == "-") object->name = "stdin";
    return true;
}

// "assets/*.lwo": the files of the folder's most common readable format, or
// "" when it holds none.
std::string folderWildcard(const std::string& folder) {
    namespace fs = std::filesystem;
    // Sorted by extension, so on equal counts the strict comparison below keeps the first in
    // order: three .lwo and three .obj files give .lwo.
    std::map<std::string, size_t> counts;
    std::error_code failure;
    size_t looked = 0;
    // Ends without a message on the first error or after 10000 entries, since the result is only a
    // hint; what was counted until then is still used.
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end && looked < 10000;
         entry.increment(failure), ++looked) {
        const modeler::ObjectFileFormat* format = modeler::objectFileFormat(entry->path().filename().string());
        if (format && format->load) ++counts[format->extension];
    }
    std::string best;
    for (const auto& [extension, count] : counts)
        if (best.empty() || count > counts[best]) best = extension;
    if (best.empty()) return "";
    std::string base = folder;
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    return base + "/*" + best;
}

}  // namespace

bool checkObjectInput(const std::string& path, std::string* error) {
    std::error_code failure;
    // A path whose status cannot be read, a missing file for one, passes: this check turns away
    // folders only.
    if (path == "-" || !std::filesystem::is_directory(path, failure)) return true;
    std::string wildcard = folderWildcard(path);
    *error = wildcard.empty() ? path + " is a folder, and holds no object file (" + modeler::formatNames(false) +
                                    "): give object files"
                              : path + " is a folder: give its files, e.g. " + wildcard;
    return false;
}

bool loadObject(const std::string& path, const std::string& extension, const modeler::ObjectFileOptions& options,
                const OutputSettings& printing, modeler::Object* object, std::string* error) {
    std::vector<modeler::FileNote> notes;
    modeler::ObjectFileOptions noted = options;
    // Set on the copy, because the list ends with this call and the caller's options must not be
    // left pointing at it.
    noted.notes = &notes;
    bool loaded = path != "-" ? modeler::loadObjectFile(path, noted, object, error)
                              : loadStandardInput(extension, noted, object, error);
    if (loaded) printFileNotes(notes, printing);
    return loaded;
}

bool saveObject(const std::string& path, const std::string& extension, const modeler::Object& object,
                const modeler::ObjectFileOptions& options, const OutputSettings& printing, modeler::SaveGroup* group,
                std::string* error) {
    std::vector<modeler::FileNote> notes;
    modeler::ObjectFileOptions noted = options;
    noted.notes = &notes;
    bool saved = false;
    if (path != "-") {
        saved = modeler::saveObjectFile(path, object, noted, group, error);
    } else {
        // `group` plays no part for standard output: there is no target file to put in place
        // later.
        binaryStream(stdout);
        saved = modeler::writeObjectToStream(stdout, extension, object, noted, error);
    }
    if (saved) printFileNotes(notes, printing);
    return saved;
}

bool checkObjectForOutput(const std::string& path, const std::string& extension, const modeler::Object& object,
                          const modeler::ObjectFileOptions& options, std::string* error) {
    const modeler::ObjectFileFormat* format = modeler::objectFileFormat(path);
    // The path's own format wins over `extension`, which counts only for "-" or a path of no known
    // format: "out.obj" is checked as .obj whatever `extension` says.
    std::string wanted = path == "-" || !format ? extension : std::string(format->extension);
    // Formats that write beside the file (OBJ's material library) check there too.
    modeler::ObjectFileOptions saving = options;
    if (path != "-") saving.outputPath = path;
    return modeler::checkObjectForFormat(wanted, object, saving, error);
}

}  // namespace cli
