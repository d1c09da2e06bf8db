#include "cli/output_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "modeler/object_files.h"
#include "modeler/scratch_files.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

namespace fs = std::filesystem;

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

bool folderIsWritable(const fs::path& folder) {
#ifdef _WIN32
    return _access(folder.string().c_str(), 2) == 0;
#else
    return access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return int(getpid());
#endif
}

// An output path as it was before the run wrote to it.
struct KeptPath {
    fs::path path;
    fs::path keptAside;  // empty when there was no file
    // Until the run is done, a stop signal puts the kept file back (or
    // removes the path the run is making).
    modeler::ScratchSlot guarded = -1;
};

// A hidden name beside the file, unused so far.
fs::path asideName(const fs::path& path) {
    for (int attempt = 0;; ++attempt) {
        fs::path candidate = path.parent_path() / ("." + path.filename().string() + ".shadeloom-" +
                                                   std::to_string(processId()) + "-" + std::to_string(attempt));
        std::error_code ignored;
        if (!fs::exists(fs::symlink_status(candidate, ignored))) return candidate;
    }
}

// A second name for the existing file keeps its bytes whatever the writer
// does to the path (the object and picture writers replace a file by
// renaming a new one over it); where links are not supported, a copy.
bool keepAside(KeptPath* kept, std::string* error) {
    std::error_code failure;
    if (!fs::exists(fs::symlink_status(kept->path, failure))) {
        kept->guarded = modeler::guardScratchFile(kept->path.string());
        return true;
    }
    fs::path aside = asideName(kept->path);
    fs::create_hard_link(kept->path, aside, failure);
    if (failure) {
        failure.clear();
        fs::copy_file(kept->path, aside, failure);
    }
    if (failure) {
        std::error_code ignored;
        fs::remove(aside, ignored);
        *error = kept->path.string() + ": cannot keep the existing file safe while writing: " + failure.message();
        return false;
    }
    kept->keptAside = aside;
    kept->guarded = modeler::guardKeptAside(aside.string(), kept->path.string());
    return true;
}

void putBack(const std::vector<KeptPath>& kept) {
    for (auto entry = kept.rbegin(); entry != kept.rend(); ++entry) {
        std::error_code ignored;
        if (entry->keptAside.empty()) fs::remove(entry->path, ignored);
        // Renaming a file onto another name of itself does nothing, so a
        // path the writer never replaced only loses its second name.
        else if (fs::equivalent(entry->keptAside, entry->path, ignored)) fs::remove(entry->keptAside, ignored);
        else fs::rename(entry->keptAside, entry->path, ignored);
        modeler::releaseScratchSlot(entry->guarded);
    }
}

void letGo(const std::vector<KeptPath>& kept) {
    for (const KeptPath& entry : kept) {
        std::error_code ignored;
        if (!entry.keptAside.empty()) fs::remove(entry.keptAside, ignored);
        modeler::releaseScratchSlot(entry.guarded);
    }
}

}  // namespace

bool checkOutputPath(const std::string& option, const std::string& path, OutputKind kind, std::string* error) {
    auto refuse = [&](const std::string& reason) {
        *error = option + ": " + reason;
        return false;
    };
    if (path.empty()) return refuse("the output path is empty");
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
    if (fs::exists(status) && !fs::is_regular_file(status)) return refuse(path + " is not a regular file");
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) folder = ".";
    fs::file_status folderStatus = fs::status(folder, failure);
    if (!fs::exists(folderStatus)) return refuse(path + ": the folder \"" + folder.string() + "\" does not exist");
    if (!fs::is_directory(folderStatus)) return refuse(path + ": \"" + folder.string() + "\" is not a folder");
    if (!folderIsWritable(folder)) return refuse(path + ": the folder \"" + folder.string() + "\" is not writable");
    return true;
}

bool writeOutputs(const std::vector<PendingOutput>& outputs, std::string* error) {
    // Every path is kept aside before the first write, so that two outputs
    // naming one file still put back the file as it was before the run.
    std::vector<KeptPath> kept;
    for (const PendingOutput& output : outputs) {
        if (isStandardStream(output.path)) continue;
        fs::path path = fs::absolute(output.path).lexically_normal();
        bool seen = std::any_of(kept.begin(), kept.end(), [&](const KeptPath& entry) { return entry.path == path; });
        if (seen) continue;
        kept.push_back(KeptPath{path, {}});
        if (!keepAside(&kept.back(), error)) {
            kept.pop_back();
            putBack(kept);
            return false;
        }
    }
    for (const PendingOutput& output : outputs) {
        if (!output.write(output.path, error)) {
            putBack(kept);
            return false;
        }
    }
    letGo(kept);
    return true;
}

}  // namespace cli
