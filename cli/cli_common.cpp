/*
 * Turns command-line words into calls on the modeler library, and the library's answers into text
 * on standard error and results the subcommands act on. Loading and saving branch on the path: "-"
 * goes through the process's own streams, switched to binary first, and any other path is handed
 * to the library. Both gather the format's notes in a local list and print them only after
 * success, so a failure leaves just the reason in *error for the caller to report. The quiet
 * setting hides informational lines but not warnings, errors or host faults.
 */
#include "cli/cli_common.h"
#include "cli/phases.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "modeler/system/dynamic_library.h"
#include "modeler/host/modeler.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace cli {

std::string defaultPluginPath() { return modeler::pluginBesideExecutable(); }

// The result is gathered across both loops instead of being returned at the first error, so later
// messages and faults are still printed.
bool printHostReport(const modeler::Modeler& modeler) {
    bool failed = false;
    for (const modeler::HostMessage& message : modeler.messages()) {
        // Skipping ahead of the update of `failed` loses nothing, because an Info message never
        // counts as a failure.
        if (message.kind == modeler::MessageKind::Info && outputSettings().quiet) continue;
        std::fprintf(stderr, "%s: %s\n", modeler::messageKindName(message.kind), message.text.c_str());
        // An empty second line is dropped too, so no line of bare indentation appears.
        if (message.hasSecondLine && !message.secondLine.empty())
            std::fprintf(stderr, "    %s\n", message.secondLine.c_str());
        failed = failed || message.kind == modeler::MessageKind::Error;
    }
    for (const std::string& fault : modeler.hostFaults()) {
        std::fprintf(stderr, "host fault: %s\n", fault.c_str());
        failed = true;
    }
    return failed;
}

// Handing back the code lets a caller report and leave in one statement, as in `return
// unusable(error)`.
int unusable(const std::string& message) {
    std::fprintf(stderr, "shadeloom: %s\n", message.c_str());
    return kExitUnusable;
}

std::string countOf(size_t count, const std::string& noun) { return countOf(count, noun, noun + "s"); }

// Only exactly 1 takes the singular, so zero reads "0 polygons".
std::string countOf(size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

namespace {

// A NaN or infinite angle would be saved as null and could not be read back.
std::string checkSmoothingAngle(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    double degrees = std::strtod(start, &end);
    // `end != start` refuses text with no number in it, and `*end == '\0'` refuses a tail: "45deg"
    // stops at the "d". "1e999" overflows and fails on ERANGE, while "nan" and "inf" parse and are
    // caught by isfinite.
    bool number = end != start && *end == '\0' && errno != ERANGE && std::isfinite(degrees);
    // For a CLI11 validator an empty string means the text is accepted; anything else is the error
    // shown. Both ends count, so 0 and 180 pass.
    if (number && degrees >= 0 && degrees <= 180) return "";
    return "the smoothing angle is a number of degrees from 0 to 180, found \"" + text + "\"";
}

}  // namespace

// The parser keeps references to the fields of `options` and fills them during parsing, so
// `options` must outlive `command`. The default shown in the help is the value the angle has at
// this call.
void addObjectFileOptions(CLI::App& command, modeler::ObjectFileOptions& options) {
    command
        .add_option("--smoothing-angle", options.smoothingAngleDegrees,
                    "Smoothing angle in degrees (0 to 180) of surfaces made for files that carry none")
        ->check(CLI::Validator(checkSmoothingAngle, "DEGREES"))
        ->capture_default_str();
    command.add_flag("--groups-as-mask", options.smoothingGroupsAsMask,
                     "Read numbered smoothing groups in files as bit masks instead of group numbers");
    command.add_option("--name", options.objectName,
                       "Name of an object read from standard input (default: the name its file holds, else stdin)");
}

namespace {

// Standard input and output carry bytes as they are, also on Windows.
void binaryStream(std::FILE* stream) {
#ifdef _WIN32
    // In text mode Windows would fold "\r\n" into "\n" on reading, stop at a 0x1A byte and expand
    // "\n" on writing, all of which damage binary formats. The switch has to come before the first
    // byte passes.
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

bool readStandardInput(std::string* bytes, std::string* error) {
    binaryStream(stdin);
    char buffer[1 << 16];
    // A short read is still appended with its real count; only a count of 0 ends the loop. That
    // happens both at the end of input and on an error, hence the ferror check after it.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) bytes->append(buffer, got);
    if (std::ferror(stdin)) {
        *error = "-: cannot read standard input";
        return false;
    }
    return true;
}

// What the format said about the file, as host messages are shown.
void printFileNotes(const std::vector<modeler::FileNote>& notes) {
    for (const modeler::FileNote& note : notes)
        if (note.warning || !outputSettings().quiet)
            std::fprintf(stderr, "%s: %s\n", note.warning ? "warning" : "info", note.text.c_str());
}

bool loadStandardInput(const std::string& extension, const modeler::ObjectFileOptions& options,
                       modeler::Object* object, std::string* error) {
    std::string bytes;
    if (!readStandardInput(&bytes, error)) return false;
    // The "-" given here as the file's name is what the check below recognises; changing one means
    // changing the other.
    if (!modeler::loadObjectFromBytes("-", bytes, extension, options, object, error)) return false;
    // A format that names the object after its file (OBJ) named it "-".
    if (!options.objectName.empty()) object->name = options.objectName;
    else if (object->name == "-") object->name = "stdin";
    return true;
}

}  // namespace

bool loadObject(const std::string& path, const std::string& extension, const modeler::ObjectFileOptions& options,
                modeler::Object* object, std::string* error) {
    std::vector<modeler::FileNote> notes;
    // The caller's options are const, so a copy carries the pointer to the local list. That
    // pointer replaces whatever `notes` held and is good only until this function returns.
    modeler::ObjectFileOptions noted = options;
    noted.notes = &notes;
    bool loaded = path != "-" ? modeler::loadObjectFile(path, noted, object, error)
                              : loadStandardInput(extension, noted, object, error);
    if (loaded) printFileNotes(notes);
    return loaded;
}

bool saveObject(const std::string& path, const std::string& extension, const modeler::Object& object,
                const modeler::ObjectFileOptions& options, modeler::SaveGroup* group, std::string* error) {
    std::vector<modeler::FileNote> notes;
    modeler::ObjectFileOptions noted = options;
    noted.notes = &notes;
    bool saved = false;
    if (path != "-") {
        saved = modeler::saveObjectFile(path, object, noted, group, error);
    } else {
        // `group` plays no part on this branch: bytes sent to standard output cannot be held back
        // with the other files of a save.
        binaryStream(stdout);
        saved = modeler::writeObjectToStream(stdout, extension, object, noted, error);
    }
    if (saved) printFileNotes(notes);
    return saved;
}

bool checkObjectForOutput(const std::string& path, const std::string& extension, const modeler::Object& object,
                          const modeler::ObjectFileOptions& options, std::string* error) {
    const modeler::ObjectFileFormat* format = modeler::objectFileFormat(path);
    // The path's own format wins when it has one, so "out.obj" is checked as that format whatever
    // `extension` says. The test for null comes first because `format` is dereferenced only in the
    // last branch.
    std::string wanted = path == "-" || !format ? extension : std::string(format->extension);
    return modeler::checkObjectForFormat(wanted, object, options, error);
}

bool formatExtension(const std::string& option, const std::string& name, bool forWriting, std::string* extension,
                     std::string* error) {
    // "obj" and ".OBJ" both end up as ".obj". An empty name stays empty, which also keeps name[0]
    // from being read as a character of the name.
    std::string wanted = name.empty() || name[0] == '.' ? name : "." + name;
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string known = std::string(forWriting ? "writes: " : "reads: ") + modeler::formatNames(forWriting);
    for (const modeler::ObjectFileFormat& format : modeler::objectFileFormats()) {
        if (wanted != format.extension && wanted != "." + modeler::formatName(format)) continue;
        // A format that is known but works only in the other direction gets its own message, not
        // "unknown format". *extension is set only on success.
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
