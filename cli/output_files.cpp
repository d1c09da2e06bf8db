/*
 * Decides whether outputs can go where the command line puts them, and writes a run's outputs as
 * one unit. The path checks come before the run; afterwards writeOutputs has each output save
 * through one shared group and commits it only when every write and the caller's last step went
 * through. Standard output lies outside that group, so its first failure is kept in a variable of
 * its own, from which later flushes take the reason they report.
 */
#include "cli/output_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <CLI/CLI.hpp>

#include "modeler/formats/object_files.h"
#include "modeler/saving/atomic_file.h"
#include "modeler/saving/save_calls.h"
#include "modeler/saving/save_group.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

namespace fs = std::filesystem;

// Makes "shot.PNG" count as .png. Only the last extension is taken, so "a.png.obj" gives ".obj".
// The unsigned char matters: tolower is undefined for negative values, which a plain char can
// hold.
std::string lowerExtension(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

std::string writableObjectExtensions() {
    std::string list;
    for (const modeler::ObjectFileFormat& format : modeler::objectFileFormats())
        if (format.save) list += (list.empty() ? "" : ", ") + std::string(format.extension);
    return list;
}

// The files that saves of `paths` replace: links followed.
std::vector<std::string> savedFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        // A path whose links cannot be followed is left out and its reason dropped, so the result
        // can be shorter than `paths` and must not be matched to it by index.
        std::string file, ignored;
        if (modeler::followLinks(path, &file, &ignored)) files.push_back(file);
    }
    return files;
}

bool folderIsWritable(const fs::path& folder) {
#ifdef _WIN32
    return _access(folder.string().c_str(), 2) == 0;
#else
    // Creating a file in a folder takes search permission (X_OK) as well as write permission.
    return access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

}  // namespace

bool checkOutputPath(const std::string& option, const std::string& path, OutputKind kind, const SaveSettings& saving,
                     const OutputSettings& printing, std::string* error, LeftTemporaries leftFiles) {
    auto refuse = [&](const std::string& reason) {
        *error = option + ": " + reason;
        return false;
    };
    if (path.empty()) return refuse("the output path is empty");
    // Only objects may go to standard output. For a picture "-" is a file name without an
    // extension, which the PNG test below refuses.
    if (kind == OutputKind::Object && isStandardStream(path)) return true;
    if (kind == OutputKind::Picture) {
        if (lowerExtension(path) != ".png")
            return refuse(path + ": pictures are written as PNG; give the file the extension .png");
    } else {
        const modeler::ObjectFileFormat* format = modeler::objectFileFormat(path);
        if (!format || !format->save)
            return refuse(path + ": cannot write this kind of file (writes: " + writableObjectExtensions() + ")");
    }
    std::error_code failure;
    fs::file_status status = fs::status(path, failure);
    if (fs::is_directory(status)) return refuse(path + " is a folder");
    // A path that does not exist yet passes, while devices, pipes and sockets are turned away.
    if (fs::exists(status) && !fs::is_regular_file(status)) return refuse(path + " is not a regular file");
    // A link is checked where it leads: that is the folder the save writes in.
    modeler::SaveTarget target;
    std::string reason;
    if (!modeler::resolveSaveTarget(path, modeler::SaveOptions{saving.breakLinks}, &target, &reason))
        return refuse(path + ": " + reason);
    fs::path folder = fs::path(target.path).parent_path();
    // A bare name such as "out.obj" has no parent path and lands in the current folder.
    if (folder.empty()) folder = ".";
    fs::file_status folderStatus = fs::status(folder, failure);
    if (!fs::exists(folderStatus)) return refuse(path + ": the folder \"" + folder.string() + "\" does not exist");
    if (!fs::is_directory(folderStatus)) return refuse(path + ": \"" + folder.string() + "\" is not a folder");
    if (!folderIsWritable(folder)) return refuse(path + ": the folder \"" + folder.string() + "\" is not writable");
    // Comes last, so that no file is removed on behalf of a path that was refused.
    if (leftFiles == LeftTemporaries::Remove) removeLeftTemporaries({path}, printing);
    return true;
}

void removeLeftTemporaries(const std::vector<std::string>& paths, const OutputSettings& printing) {
    for (const std::string& stale : modeler::removeStaleTemporaries(savedFiles(paths)))
        if (!printing.quiet)
            std::fprintf(stderr, "shadeloom: removed %s, left by a save whose process no longer runs\n", stale.c_str());
}

void addSaveOptions(CLI::App& command, SaveSettings& settings) {
    command.add_flag("--break-links", settings.breakLinks,
                     "Save onto a file that has other hard links: the name saved to gets the new file, the\n"
                     "other names keep the old one (without it such a file is refused)");
}

bool checkDistinctOutputs(const std::vector<NamedOutput>& outputs, std::string* error) {
    // Links followed, and two names of one file (hard links) are one file.
    std::vector<fs::path> resolved;
    for (const NamedOutput& output : outputs) {
        std::error_code ignored;
        // Resolves the part of the path that exists and keeps the rest, so outputs not yet created
        // can be compared too. Two outputs named "-" also come out equal.
        resolved.push_back(fs::weakly_canonical(fs::absolute(output.path, ignored), ignored));
    }
    for (size_t later = 0; later < outputs.size(); ++later)
        for (size_t earlier = 0; earlier < later; ++earlier) {
            std::error_code ignored;
            // Both tests are needed: equal paths catch files that do not exist yet, for which
            // equivalent gives false, and equivalent catches hard links, whose paths differ.
            if (resolved[earlier] != resolved[later] && !fs::equivalent(resolved[earlier], resolved[later], ignored))
                continue;
            *error = outputs[earlier].option + " " + outputs[earlier].path + " and " + outputs[later].option + " " +
                     outputs[later].path + " name the same file; give each output a file of its own";
            return false;
        }
    return true;
}

namespace {
// An errno value, 0 as long as no failure of standard output was seen.
int firstOutputFailure = 0;
}

bool flushStream(std::FILE* stream, std::string* error) {
    // Cleared first, so that a value left by some earlier call is not reported as the reason.
    errno = 0;
    if (std::fflush(stream) == 0 && !std::ferror(stream)) return true;
    // The flush itself can succeed while the stream still carries the error flag of an earlier
    // write; errno may then be 0, and EIO stands in.
    int code = errno != 0 ? errno : EIO;
    if (stream == stdout) {
        // If the first failure was ENOSPC and a later call finds only the error flag, that call
        // reports ENOSPC too, not EIO.
        if (firstOutputFailure == 0) firstOutputFailure = code;
        code = firstOutputFailure;
    }
    *error = std::string("cannot write to ") + (stream == stdout ? "standard output" : "standard error") + ": " +
             modeler::systemReason(code);
    return false;
}

int standardOutputFailure() {
    std::string ignored;
    flushStream(stdout, &ignored);
    return firstOutputFailure;
}

void flushSavedFolders(const std::vector<std::string>& paths) { modeler::flushFolders(savedFiles(paths)); }

bool writeOutputs(const std::vector<PendingOutput>& outputs, const SaveSettings& saving, std::string* error,
                  const std::function<bool(std::string* error)>& beforeCommit) {
    std::vector<std::string> targets;
    for (const PendingOutput& output : outputs)
        if (!isStandardStream(output.path)) targets.push_back(output.path);
    // Standard output is left out of the targets, having no file to replace.
    modeler::SaveGroup group(targets, modeler::SaveOptions{saving.breakLinks, saving.batchFlushesFolders});
    for (const PendingOutput& output : outputs)
        if (!output.write(output.path, &group, error)) return false;
    // The last point at which the run can give up with every target still holding its old content.
    if (beforeCommit && !beforeCommit(error)) return false;
    if (!group.commit(error)) return false;
    // Taken only after the commit, so a failed run reports its error without these warnings.
    for (const std::string& warning : modeler::takeSaveWarnings()) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    return true;
}

}  // namespace cli
