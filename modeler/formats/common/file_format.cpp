/*
 * Appends a note for the user, or drops it when options.notes is null.
 */
#include "modeler/formats/common/file_format.h"

#include <utility>

namespace modeler {

void addFileNote(const ObjectFileOptions& options, bool warning, std::string text) {
    if (options.notes) options.notes->push_back(FileNote{warning, std::move(text)});
}

}  // namespace modeler
