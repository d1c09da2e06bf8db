// Wavefront OBJ files as stand-in objects, so that the plug-in can run on the
// files modellers have.
//
// Reading keeps polygons as they are (no triangulation) in one foreground
// layer, one point per `v` line in file order (unused ones too):
// - `usemtl NAME` makes the following faces use surface NAME, created on first
//   mention; faces before any `usemtl` use "Default". Created surfaces get
//   ObjectFileOptions::smoothingAngleDegrees, and the material of their
//   name in the `mtllib` libraries (mtl_io.h; read by loadObj and
//   loadObjFile, not by parseObj, which reads text alone).
// - `s N` gives the following faces the SmGr tag "0:M" with M = bit N-1
//   while every number of the file is 1 to 32, else a bit per number such
//   that numbers whose faces share a point get different bits (a file
//   where 33 numbers meet at a point is refused); M = N when
//   ObjectFileOptions::smoothingGroupsAsMask is set, as exporters that
//   write masks need; `s 0` and `s off` give no tag.
// - `vt` and `vn` of each face corner go to the vertex maps kObjTextureMap
//   ('TXUV', u v w) and kObjNormalMap ('NORM'): a value all of a point's
//   corners share as the point's value, the others as corner values;
//   `o NAME` and `g NAMES` to the polygon tags kTagObjObject and kTagObjGroup;
//   the object's ObjFileMemory keeps the rest:
// - Every other line (comments, `l`, `p`, free-form geometry, `vp`,
//   display attributes, unknown statements, and the state lines above) is
//   kept verbatim with its place among the points and faces; what follows
//   `v x y z` (vertex colours) per point; `vt` and `vn` no face uses.
// Any malformed number, index out of range, face with fewer than three
// corners, byte no text has, or text without one OBJ statement fails the
// whole file with "PATH:LINE: reason" (or "PATH: reason").
//
// Writing gives every corner of every polygon of every layer its normal: the
// "QX_VNormals" value for the corner, else for its point, else the normal
// read from the file, else the face normal (see shading_normals.h), as `vn`
// lines shared by all corners whose three floats have the same bits. Points,
// then texture coordinates and normals, then the faces; the kept lines go
// back in their places, and a state line (`usemtl`, `s`, `o`, `g`) is added
// only where a face's surface, smoothing group (from the SmGr tag's second
// mask: the lowest group, or the whole mask with smoothingGroupsAsMask) or
// names differ from what the lines before it say (polygons on the host's
// default surface, the empty name, are on OBJ's default "Default"). Texture
// coordinates come from textureMapToWrite (carried_maps.h). Polygons that are not
// faces of three or more points are written as `l` (or `p`) lines. An
// unchanged object read from a file in this layout writes the same bytes.
// An object from another format whose surfaces have materials gets a
// material library beside the file (companionMtlPath) and an `mtllib` line
// naming it first.
//
// Where it is done: obj_read.cpp reads (obj_read_corner_values the vertex
// maps, obj_group_colouring the numbers past 32); obj_write.cpp writes
// through obj_write_numbering (the vt and vn numbers), obj_write_kept_lines
// and obj_write_faces; obj_write_check refuses what OBJ cannot store;
// obj_syntax and obj_smoothing_groups are the statement words and `s` values
// both sides share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/lw_types.h"
#include "modeler/formats/common/file_format.h"
#include "modeler/object/object.h"
#include "modeler/object/shared_names.h"

namespace modeler {

constexpr uint32_t kTagObjGroup = makeTypeId('P', 'A', 'R', 'T');   // the text of a `g` line
constexpr uint32_t kTagObjObject = makeTypeId('O', 'B', 'J', 'O');  // the text of an `o` line

// A point or texture coordinate a kept `l` or `p` line names, resolved when
// it was read: negative indices count back from the lines before it, which
// move when the file is written in another layout.
struct ObjLineReference {
    uint32_t point = 0;  // index into the first layer's points
    bool textured = false;
    Float3 texture{};  // the value of the `vt` it names
};

// A line of an OBJ file kept as it was, to be written back in its place:
// among the `v` lines while no face has come yet, else before the face that
// followed it.
struct KeptObjLine {
    uint32_t points = 0;    // `v` lines before it
    uint32_t polygons = 0;  // faces before it
    std::string text;       // without its line end
    // For an `l` or `p` line whose every index could be read: what they name.
    std::vector<ObjLineReference> references;
    bool isPoints = false;  // a `p` line (no texture coordinates)
};

// What an OBJ file held beyond the mesh, so that writing OBJ again loses
// nothing; the object carries it as its FormatMemory.
struct ObjFileMemory : FormatMemory {
    // Every line the reader does not turn into the mesh, in file order.
    std::vector<KeptObjLine> keptLines;
    // Per point of the first layer, the text after `v x y z` (vertex colours).
    std::vector<std::string> pointTails;
    // The libraries of the `mtllib` lines (which are kept lines too).
    std::vector<std::string> materialLibraries;
    // `vt` and `vn` values no face uses (spare coordinates, a point cloud's
    // normals, coordinates of `l` lines only), in file order.
    std::vector<Float3> spareTextures;
    std::vector<Float3> spareNormals;
    // The bit each smoothing group number of the file stands for, when the
    // numbers did not fit 1 to 32 as they are (empty otherwise).
    std::vector<std::pair<uint64_t, uint32_t>> groupBits;
    // The first layer's counts when the file was read: an edit that adds or
    // removes points leaves the kept text per point without its place.
    uint32_t points = 0;
    uint32_t polygons = 0;
};

// The object's OBJ record, or null (an object that came from elsewhere).
const ObjFileMemory* objFileMemory(const Object& object);
// kObjDefaultSurface as a string that lives as long as the program.
const std::string& objDefaultSurfaceName();

// `sourceName` prefixes every error ("model.obj:12: ...").
std::optional<Object> parseObj(std::string_view text, const std::string& sourceName,
                               const ObjectFileOptions& options, std::string* error);
std::string objText(const Object& object, const ObjectFileOptions& options);

// The object is named after `name`'s file name without its extension.
bool loadObj(const std::string& name, std::string_view text, const ObjectFileOptions& options, Object* object,
             std::string* error);
// False, naming the element, for what OBJ cannot store so that it reads
// back: a surface or `o`/`g` name with a line break, NUL, '#' or blanks at
// its ends (or an empty surface name), a coordinate, texture coordinate or
// normal that is not finite. writeObj asks before it writes anything.
bool checkObj(const Object& object, const ObjectFileOptions& options, std::string* error);
bool writeObj(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string* error);
// The material library written beside the file (mtl_io.h), when there is one.
void objCompanions(const Object& object, const ObjectFileOptions& options, std::vector<CompanionFile>* files);

bool loadObjFile(const std::string& path, const ObjectFileOptions& options, Object* object, std::string* error);

}  // namespace modeler
