// How a surface's material (object.h) goes from one format's terms into
// another's, so that every reader and writer maps a value the same way:
//
//   record         MTL             LWO2 SURF        glTF (metallic-roughness)
//   color          Kd              COLR             baseColorFactor rgb (times diffuse)
//   diffuse        -               DIFF             (scales the base colour)
//   transparency   1 - d, Tr       TRAN             alpha 1 - t, alphaMode BLEND when t > 0
//   luminosity     -               LUMI             emissiveFactor = colour x luminosity
//   emission       Ke              (LUMI: largest)  emissiveFactor
//   specular       Ks (largest)    SPEC             -
//   glossiness     sqrt(Ns / 1000) GLOS             roughnessFactor 1 - glossiness
//   colorImage     map_Kd          BLOK IMAP COLR   baseColorTexture, its TEXCOORD_n
//
// glTF's metallicFactor is 0 (none of the formats has metals). A surface
// without a value keeps glTF's grey of before: base colour (0.8, 0.79,
// 0.76), roughness 0.6.
#pragma once

#include <array>
#include <string>

#include "modeler/object/object.h"

namespace modeler {

// MTL's Ns (0..1000) as glossiness and back; Blender's MTL reader takes
// roughness as 1 - sqrt(Ns / 1000), which roughness 1 - glossiness meets.
float glossinessFromShininess(double shininess);
double shininessFromGlossiness(float glossiness);

// What a material shows: the colour times the diffuse share (DIFF), unset
// when the material has no colour.
std::optional<Float3> shownColor(const Material& material);
// The glow: MTL's emission colour, else the colour times the luminosity;
// unset when there is none.
std::optional<Float3> shownEmission(const Material& material);

struct GltfLook {
    std::array<double, 4> baseColor{0.8, 0.79, 0.76, 1.0};
    std::array<double, 3> emissive{0, 0, 0};
    double roughness = 0.6;
    bool blend = false;  // some transparency: alphaMode BLEND
};
GltfLook gltfLook(const Material& material);

// The path a file at `to` names `target` by: relative to `to`'s folder where
// that can be said (the same drive, say), with forward slashes; `target`
// itself otherwise. An empty `to` stands for the working folder.
std::string pathRelativeToFile(const std::string& target, const std::string& to);

// `path` as a file named it, taken from the folder of `namedIn` (a path, or
// "-" for standard input: the working folder) unless it is absolute, as an
// absolute path.
std::string resolveNamedPath(const std::string& path, const std::string& namedIn);

}  // namespace modeler
