#include "cli/cli_common.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "modeler/dynamic_library.h"
#include "modeler/modeler.h"

namespace cli {

std::string defaultPluginPath() {
#ifdef _WIN32
    return modeler::executableDirectory() + "/qx_shadeloom.dll";
#else
    return modeler::executableDirectory() + "/qx_shadeloom.so";
#endif
}

bool printHostReport(const modeler::Modeler& modeler) {
    bool failed = false;
    for (const modeler::HostMessage& message : modeler.messages()) {
        std::fprintf(stderr, "%s: %s\n", modeler::messageKindName(message.kind), message.text.c_str());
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

int unusable(const std::string& message) {
    std::fprintf(stderr, "shadeloom: %s\n", message.c_str());
    return kExitUnusable;
}

std::string countOf(size_t count, const std::string& noun) { return countOf(count, noun, noun + "s"); }

std::string countOf(size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

namespace {

// A NaN or infinite angle would be saved as null and could not be read back.
std::string checkSmoothingAngle(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    double degrees = std::strtod(start, &end);
    bool number = end != start && *end == '\0' && errno != ERANGE && std::isfinite(degrees);
    if (number && degrees >= 0 && degrees <= 180) return "";
    return "the smoothing angle is a number of degrees from 0 to 180, found \"" + text + "\"";
}

}  // namespace

void addObjectFileOptions(CLI::App& command, modeler::ObjectFileOptions& options) {
    command
        .add_option("--smoothing-angle", options.smoothingAngleDegrees,
                    "Smoothing angle in degrees (0 to 180) of surfaces made for files that carry none")
        ->check(CLI::Validator(checkSmoothingAngle, "DEGREES"))
        ->capture_default_str();
    command.add_flag("--groups-as-mask", options.smoothingGroupsAsMask,
                     "Read numbered smoothing groups in files as bit masks instead of group numbers");
}

bool loadObject(const std::string& path, const modeler::ObjectFileOptions& options, modeler::Object* object,
                std::string* error) {
    return modeler::loadObjectFile(path, options, object, error);
}

bool saveObject(const std::string& path, const modeler::Object& object, const modeler::ObjectFileOptions& options,
                std::string* error) {
    return modeler::saveObjectFile(path, object, options, error);
}

}  // namespace cli
