/*
 * Converts a Material's optional fields into the numbers and paths that file formats hold.
 * gltfLook joins the parts: it takes the base colour from shownColor and the glow from
 * shownEmission, which return unclamped products, and brings them into 0..1 with unit. The two
 * path functions work in opposite directions, one for naming a file inside another and one for
 * finding a file so named, and neither checks that the file exists.
 */
#include "modeler/formats/common/materials.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace modeler {

namespace fs = std::filesystem;

namespace {

// Infinity becomes 0 like NaN, not 1, since the finite test comes before the clamp.
double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

}  // namespace

float glossinessFromShininess(double shininess) {
    // Ns 250 gives sqrt(0.25) = 0.5, and 0.5 goes back to 250; an Ns above 1000 comes back as
    // 1000.
    return float(std::sqrt(unit(shininess / 1000.0)));
}

double shininessFromGlossiness(float glossiness) {
    double g = unit(glossiness);
    return g * g * 1000.0;
}

std::optional<Float3> shownColor(const Material& material) {
    if (!material.color) return std::nullopt;
    Float3 color = *material.color;
    if (material.diffuse)
        for (float& channel : color) channel *= *material.diffuse;
    return color;
}

std::optional<Float3> shownEmission(const Material& material) {
    if (material.emission) return material.emission;
    if (!material.luminosity || *material.luminosity <= 0) return std::nullopt;
    Float3 base = material.color ? *material.color : Float3{1, 1, 1};
    // The plain colour is scaled, without the diffuse share, so a surface with diffuse 0 can still
    // glow.
    for (float& channel : base) channel *= *material.luminosity;
    return base;
}

GltfLook gltfLook(const Material& material) {
    GltfLook look;
    if (std::optional<Float3> color = shownColor(material))
        for (int k = 0; k < 3; ++k) look.baseColor[size_t(k)] = unit((*color)[size_t(k)]);
    // Zero, negative and NaN fail this test and stay opaque; 0.25 gives alpha 0.75 with blending.
    if (material.transparency && *material.transparency > 0) {
        look.baseColor[3] = 1.0 - unit(*material.transparency);
        look.blend = true;
    }
    if (std::optional<Float3> glow = shownEmission(material))
        for (int k = 0; k < 3; ++k) look.emissive[size_t(k)] = unit((*glow)[size_t(k)]);
    if (material.glossiness) look.roughness = 1.0 - unit(*material.glossiness);
    return look;
}

std::string pathRelativeToFile(const std::string& target, const std::string& to) {
    std::error_code failed;
    fs::path folder = to.empty() || to == "-" ? fs::current_path(failed) : fs::absolute(fs::path(to), failed).parent_path();
    fs::path whole = fs::absolute(fs::path(target), failed);
    if (failed) return fs::path(target).generic_string();
    // Works on the text alone: /a/tex/w.png named from /a/obj/m.obj gives ../tex/w.png, and
    // symbolic links are not followed.
    fs::path relative = whole.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty()) return whole.generic_string();
    return relative.generic_string();
}

std::string resolveNamedPath(const std::string& path, const std::string& namedIn) {
    fs::path named(path);
    if (!named.is_absolute() && !namedIn.empty() && namedIn != "-") named = fs::path(namedIn).parent_path() / named;
    // Absolute, so that the object finds it from any working folder later.
    std::error_code failed;
    fs::path whole = fs::absolute(named, failed);
    // If no absolute path can be had, the joined path is still returned, normalised but perhaps
    // relative.
    return (failed ? named : whole).lexically_normal().string();
}

}  // namespace modeler
