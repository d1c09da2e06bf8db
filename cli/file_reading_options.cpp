/*
 * Binds the object-reading options of a subcommand to the caller's settings, which the parser
 * fills in by reference, so they must outlive the parsing. The angle's text passes through a
 * validator first.
 */
#include "cli/file_reading_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>

namespace cli {

namespace {

// A NaN or infinite angle would be saved as null and could not be read back.
std::string checkSmoothingAngle(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtod leaves errno alone on success, so a stale ERANGE would refuse a good number.
    errno = 0;
    double degrees = std::strtod(start, &end);
    // Empty text leaves end at start, "45x" leaves it at the x, and "1e999" sets ERANGE; each is
    // refused.
    bool number = end != start && *end == '\0' && errno != ERANGE && std::isfinite(degrees);
    // An empty string tells CLI11 that the value is accepted.
    if (number && degrees >= 0 && degrees <= 180) return "";
    return "the smoothing angle is a number of degrees from 0 to 180, found \"" + text + "\"";
}

}  // namespace

void addFileReadingOptions(CLI::App& command, modeler::ObjectFileOptions& options) {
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

}  // namespace cli
