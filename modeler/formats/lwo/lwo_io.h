// The host's own object files, LWO2, as stand-in objects.
//
// Reading fills the object with the layers (number, name, hidden flag, pivot,
// parent), their points, polygons of every type with their flags, polygon
// tags of every type (PTAG SURF as the polygon's surface, every other type
// as its tag of that type, TAGS giving the text), surfaces (SMAN as the
// smoothing angle, NORM as the normal map's name, the channels and colour
// image block as the material, lwo_surface.h) and the vertex maps of one
// to three values (TXUV, WGHT, NORM, RGB, MORF...), per point (VMAP) and per
// corner (VMAD), in their layer, with their dimension and the unused values
// 0. Hidden layers are background layers; polygons without a SURF tag are on
// the host's default surface, which the object holds under the empty name
// and which is never saved as a SURF. Maps of four values (RGBA) and
// selection sets (PICK, no values) stay bytes of the file: written back while
// their layer keeps its elements, dropped with a note once an edit makes the
// chunks be written anew, and not carried into other formats. Everything
// else, and every chunk in its place, goes to an LwoMemory record
// (lwo_memory.h), so that writing an
// unchanged object gives the file's bytes back and writing a changed one
// changes only the chunks whose data changed (and the FORM's size).
//
// Any fault fails the whole file with "NAME: CHUNK at byte OFFSET: reason";
// nothing is allocated beyond what the file's size holds.
//
// Writing an object that came from elsewhere gives TAGS, then per layer LAYR,
// PNTS, BBOX, VMAPs, and per run of polygons of one type POLS, PTAGs (SURF
// first) and VMADs, then a CLIP per image the surfaces take and the SURF
// chunks with their channels, SMAN, NORM and colour image block. An object the
// format cannot hold (2^24 or more points in a layer or polygons in a run, a
// polygon of more than 1023 points, a text holding NUL, a file past 4 GiB)
// is refused before a byte is written.
#pragma once

#include <string>
#include <string_view>

#include "modeler/formats/common/file_format.h"
#include "modeler/object/object.h"

namespace modeler {

// The head starts an IFF FORM of type LWO2.
bool looksLikeLwo2(std::string_view head);

bool loadLwo(const std::string& name, std::string_view bytes, const ObjectFileOptions& options, Object* object,
             std::string* error);
bool loadLwoFile(const std::string& path, const ObjectFileOptions& options, Object* object, std::string* error);
// False, naming the element, when the object holds what LWO2 cannot store.
bool checkLwo(const Object& object, const ObjectFileOptions& options, std::string* error);
bool saveLwo(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string* error);

}  // namespace modeler
