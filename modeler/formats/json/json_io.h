// The stand-in's native object file: JSON holding the whole host state of
// one object (see README.md, "Object files", for the format).
//
// Loading validates everything and reports the first problem with the place
// it was found (e.g. "layers[0].polygons[3].points[1]: point index 9 out of
// range (layer has 8 points)"); it fills the caller's object only when the
// whole file is valid. Saving writes indices in scan order and every float of
// a vertex map as a number that reads back to the same float.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "modeler/formats/json/json_numbers.h"
#include "modeler/object/object.h"
#include "modeler/saving/output_sink.h"

namespace modeler {

std::optional<Object> parseObjectJson(std::string_view text, std::string* error);
// False, naming the element, when the object holds what JSON cannot: text
// that is not UTF-8, a coordinate or smoothing angle that is not finite.
bool checkJsonObject(const Object& object, std::string* error);
// Fails (with a reason) only where checkJsonObject does.
// `threads`: how many the long lists are written on (the text is the same).
bool objectToJson(const Object& object, std::string* text, std::string* error, unsigned threads = 1);

// `name` (a path, or "-") prefixes a load's message. `threads` read the long
// lists, a chunk of about `chunkBytes` (0: the usual size) at a time; the
// object and any message are the same for every count.
bool loadJsonObject(const std::string& name, std::string_view text, Object* object, std::string* error,
                    unsigned threads = 1, size_t chunkBytes = 0);
// The same from a file, which is mapped where the system can (then only the
// part being read stands in memory, beside the object) and else read whole.
bool loadJsonObjectFromFile(const std::string& path, Object* object, std::string* error, unsigned threads = 1,
                            size_t chunkBytes = 0);
// `chunkItems`: the items of a long list a thread writes at a time (0: the
// usual count), for tests that want chunk boundaries everywhere.
bool writeJsonObject(OutputSink* sink, const Object& object, std::string* error, unsigned threads = 1,
                     size_t chunkItems = 0);

bool loadJsonObjectFile(const std::string& path, Object* object, std::string* error);
bool saveJsonObjectFile(const std::string& path, const Object& object, std::string* error);


}  // namespace modeler
