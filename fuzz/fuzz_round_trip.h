// The property both object readers are fuzzed with: whatever loads, saves in
// each format or is refused with a reason; what was saved loads again and
// saves again to the same bytes; and saved in its own format it loads again
// to the same object.
#pragma once

#include <string>

#include "modeler/formats/object_files.h"
#include "modeler/object/object.h"

namespace fuzzing {

// Aborts with what went wrong (and the text written) on a finding.
// `ownExtension` is the format `object` was read from (".json", ".obj"; ""
// for one whose reading back is checked elsewhere).
// The object written as LWO2, as a save would write it; false (with the
// reason) when the writer refuses it.
bool lwoBytes(const modeler::Object& object, const modeler::ObjectFileOptions& options, std::string* bytes,
              std::string* error);

void checkRoundTrips(const modeler::Object& object, const std::string& ownExtension,
                     const modeler::ObjectFileOptions& options, const char* target);

}  // namespace fuzzing
