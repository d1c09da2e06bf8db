// A wavy grid of n x n quads facing +y, optionally with a normal map that
// gives every corner a value of its own (the shape the update leaves): the
// big object the drawing and saving benchmarks share.
#pragma once

#include <cmath>
#include <cstdint>

#include "host/lw_types.h"
#include "modeler/object/object.h"

namespace benchgrid {

inline modeler::Object wavyGrid(uint32_t n, bool withNormalMap) {
    modeler::Object object;
    object.surfaces.push_back({"Default", 1.5, std::nullopt, {}});
    modeler::Layer& layer = object.layers.emplace_back();
    auto height = [](double x, double z) { return 0.1 * std::sin(6 * x) * std::cos(5 * z); };
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i) {
            double x = double(i) / n, z = double(j) / n;
            layer.points.push_back({{x, height(x, z), z}, false});
        }
    modeler::VertexMap map{kTypeNORM, "QX_VNormals", 3, {}, {}};
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t a = j * (n + 1) + i;
            const uint32_t points[] = {a, a + n + 1, a + n + 2, a + 1};  // facing +y
            uint32_t index = uint32_t(layer.polygons.size());
            if (withNormalMap)
                for (uint32_t point : points) {
                    const modeler::Vec3& p = layer.points[point].position;
                    double dx = 0.6 * std::cos(6 * p.x) * std::cos(5 * p.z), dz = -0.5 * std::sin(6 * p.x) * std::sin(5 * p.z);
                    double length = std::sqrt(dx * dx + 1 + dz * dz);
                    map.cornerValues[{0, point, index}] = {float(-dx / length), float(1 / length), float(-dz / length)};
                }
            layer.polygons.add(kTypeFACE, points, "Default");
        }
    if (withNormalMap) object.vertexMaps.push_back(std::move(map));
    return object;
}

}  // namespace benchgrid
