/*
 * Draws an object's foreground faces into a shaded picture, either alone or as two labelled halves
 * that differ in their corner normals. renderObject settles the normal map, the polygons and the
 * size before it makes the raster, then fits one framing to the chosen camera and draws into
 * canvases that each have a depth buffer of their own. A drawable polygon passes from projected
 * points and corner normals through triangulation to a per-pixel depth test and lighting. The
 * remaining functions turn view names, size texts and normal map choices into values and back.
 */
#include "modeler/pictures/render.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "host/lw_types.h"
#include "modeler/object/geometry.h"
#include "modeler/object/shading_normals.h"
#include "modeler/object/triangulate.h"
#include "modeler/pictures/font.h"
#include "modeler/system/work_progress.h"

namespace modeler {

namespace {

// --- Looks -----------------------------------------------------------------

// Light directions in view space (x right, y up, z towards the viewer).
constexpr Vec3 kKeyLight{-0.70, 0.50, 0.50};
constexpr Vec3 kFillLight{0.60, -0.30, 0.40};
// What a face turned away from both lights keeps: without a highlight its red is 0.80 * 0.16 * 255
// + 0.5 = 33.14, stored as 33.
constexpr double kAmbient = 0.16;
constexpr double kKeyStrength = 0.78;
constexpr double kFillStrength = 0.30;
constexpr double kSpecularStrength = 0.22;
// A high power keeps the highlight small: a cosine of 0.99 still gives 0.67, but 0.9 gives only
// 0.015.
constexpr double kSpecularPower = 40;
constexpr double kBackFaceDimming = 0.5;
constexpr Vec3 kBaseColour{0.80, 0.79, 0.76};
constexpr double kMarginFraction = 0.06;  // of the shorter side, on every side
constexpr uint32_t kLabelStrip = 0x3C3E42;
constexpr uint32_t kLabelText = 0xE6E6E6;

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 normalised(const Vec3& v) {
    double length = std::sqrt(dot(v, v));
    // A vector of length zero comes back unchanged, as dividing by its length would give NaN.
    return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

// The order of the members matters: halfway is computed from key, which therefore has to be
// initialised before it.
struct Lights {
    Vec3 key = normalised(kKeyLight);
    Vec3 fill = normalised(kFillLight);
    Vec3 halfway = normalised({key.x, key.y, key.z + 1});  // key and the view direction (0, 0, 1)
};

uint8_t channel(double value) {
    // Clamped before the cast, since strong light can push a value above 1. The added 0.5 rounds
    // to the nearest step: 0.5 becomes 128 and 1.0 becomes 255.5, cut to 255.
    double v = std::clamp(value, 0.0, 1.0) * 255.0 + 0.5;
    return uint8_t(v);
}

// `n` is a unit normal in view space.
uint32_t shade(const Lights& lights, const Vec3& n, bool backFace) {
    double diffuse = kAmbient + kKeyStrength * std::max(0.0, dot(n, lights.key)) +
                     kFillStrength * std::max(0.0, dot(n, lights.fill));
    // Tested before the power is taken: an even power of a negative cosine is positive and would
    // put a highlight on the side turned away from it.
    double highlight = dot(n, lights.halfway);
    double specular = highlight > 0 ? kSpecularStrength * std::pow(highlight, kSpecularPower) : 0.0;
    double dim = backFace ? kBackFaceDimming : 1.0;
    return rgbWord(channel((kBaseColour.x * diffuse + specular) * dim), channel((kBaseColour.y * diffuse + specular) * dim),
                   channel((kBaseColour.z * diffuse + specular) * dim));
}

// --- Camera and framing ----------------------------------------------------

struct Camera {
    Vec3 right, up, forward;  // forward: from the viewer into the picture
};

Camera cameraFor(RenderView view) {
    Vec3 forward, upHint{0, 1, 0};
    // Top and Bottom need another up hint because their forward axis is parallel to y; the cross
    // product would be zero and leave the camera without a right axis.
    switch (view) {
    case RenderView::Front: forward = {0, 0, -1}; break;
    case RenderView::Back: forward = {0, 0, 1}; break;
    case RenderView::Left: forward = {1, 0, 0}; break;
    case RenderView::Right: forward = {-1, 0, 0}; break;
    case RenderView::Top: forward = {0, -1, 0}; upHint = {0, 0, -1}; break;
    case RenderView::Bottom: forward = {0, 1, 0}; upHint = {0, 0, 1}; break;
    case RenderView::Isometric: forward = normalised({-1, -1, -1}); break;
    }
    Vec3 right = normalised(cross(forward, upHint));
    // Right and forward are perpendicular unit vectors, so their cross product is a unit vector
    // without normalising. For the isometric view it replaces the upright hint with the tilted up
    // axis.
    return {right, cross(right, forward), forward};
}

Vec3 toView(const Camera& camera, const Vec3& v) {
    // The last component is negated because forward points into the picture, while the lights are
    // given with z towards the viewer.
    return {dot(v, camera.right), dot(v, camera.up), -dot(v, camera.forward)};
}

struct Framing {
    // The centre is measured along the camera's right and up axes in object units; scale is pixels
    // per object unit.
    double centreX = 0, centreY = 0, scale = 1;
    int32_t width = 0, height = 0;
};

bool drawable(const Layer& layer, const Polygon& polygon, Vec3* faceNormal) {
    // The point count is tested before the normal is computed. drawableFaceCount and drawObject
    // share this test, so what is counted is also what gets drawn.
    return polygon.type == kTypeFACE && polygon.points.size() >= 3 && newellNormal(layer, polygon, faceNormal);
}

Framing frameObject(const Object& object, const Camera& camera, int32_t width, int32_t height) {
    double inf = std::numeric_limits<double>::infinity();
    // Without any point these stay infinite and the centre means nothing; renderObject refuses an
    // object without a drawable face before it calls this.
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    for (const Layer& layer : object.layers) {
        if (!layer.foreground) continue;
        // Every polygon's points count, drawn or not, so that leaving some
        // out of the picture does not move the rest.
        for (const Polygon& polygon : layer.polygons) {
            for (uint32_t point : polygon.points) {
                const Vec3& p = layer.points[point].position;
                double x = dot(p, camera.right), y = dot(p, camera.up);
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    }
    Framing framing;
    framing.width = width;
    framing.height = height;
    framing.centreX = (minX + maxX) / 2;
    framing.centreY = (minY + maxY) / 2;
    // For 640x480 the margin is 28.8, leaving 582.4 by 422.4. An object 2 by 2 units in size could
    // take 291.2 or 211.2 pixels per unit, and the smaller scale is used so that both directions
    // fit.
    double margin = kMarginFraction * std::min(width, height);
    double roomX = std::max(1.0, width - 2 * margin), roomY = std::max(1.0, height - 2 * margin);
    double spanX = maxX - minX, spanY = maxY - minY;
    // A direction without extent gets an infinite scale, so the other one decides; if neither has
    // any, the scale falls back to 1 below.
    double scaleX = spanX > 0 ? roomX / spanX : inf, scaleY = spanY > 0 ? roomY / spanY : inf;
    framing.scale = std::min(scaleX, scaleY);
    if (!std::isfinite(framing.scale)) framing.scale = 1;
    return framing;
}

// --- Drawing ---------------------------------------------------------------

struct ScreenPoint {
    double x = 0, y = 0, depth = 0;  // pixels from the top-left, y down; depth grows away from the viewer
};

ScreenPoint project(const Camera& camera, const Framing& framing, const Vec3& p) {
    // A parallel projection: depth never changes the size. Up is subtracted because rows count
    // downwards. At 640 pixels wide and scale 211.2, a point one unit right of the centre lands at
    // 320 + 211.2 = 531.2.
    return {framing.width / 2.0 + (dot(p, camera.right) - framing.centreX) * framing.scale,
            framing.height / 2.0 - (dot(p, camera.up) - framing.centreY) * framing.scale, dot(p, camera.forward)};
}

// Depth is indexed from the picture's own corner, while pixels are offset by left and top.
// Separate depth buffers keep two pictures in one raster from hiding each other's faces.
struct Canvas {
    Raster* raster = nullptr;
    int32_t left = 0, top = 0, width = 0, height = 0;  // the picture's place in the raster
    std::vector<double> depth;                           // width * height
};

double edge(const ScreenPoint& a, const ScreenPoint& b, double x, double y) {
    // Twice the signed area of the triangle a, b, (x, y), and 0 on the line through a and b: (0,
    // 0), (4, 0), (0, 3) gives 12. The sign tells the side.
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

struct ShadedCorner {
    ScreenPoint at;
    Vec3 normal;  // unit, view space
};

// One triangle, sampled at pixel centres; a pixel on an edge belongs to
// every triangle sharing the edge, and the depth test keeps the first.
void drawTriangle(Canvas& canvas, const Lights& lights, ShadedCorner a, ShadedCorner b, ShadedCorner c,
                  bool sameNormals, bool backFace) {
    double area = edge(a.at, b.at, c.at.x, c.at.y);
    if (!(std::fabs(area) > 1e-12)) return;  // edge-on, or not finite
    // Swapping two corners makes the area positive for either winding, so one inside test serves
    // front and back faces. The whole corner is swapped, keeping each normal with its position.
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    double minX = std::min({a.at.x, b.at.x, c.at.x}), maxX = std::max({a.at.x, b.at.x, c.at.x});
    double minY = std::min({a.at.y, b.at.y, c.at.y}), maxY = std::max({a.at.y, b.at.y, c.at.y});
    // Clamped before the casts: a corner far outside the picture must not
    // overflow an int.
    auto column = [&](double x) { return int32_t(std::clamp(x, -1.0, double(canvas.width))); };
    // The limits -1 and height lie just outside the picture on purpose. A triangle wholly above it
    // ends at row -1, before the first row 0, and so draws nothing; clamping to 0 would make it
    // touch the top row.
    auto row = [&](double y) { return int32_t(std::clamp(y, -1.0, double(canvas.height))); };
    // Column x is sampled at x + 0.5, hence the shift by half a pixel: corners from 2.3 to 5.2
    // cover the columns 2..4, whose centres are 2.5 to 4.5.
    int32_t x0 = std::max(0, column(std::ceil(minX - 0.5)));
    int32_t x1 = std::min(canvas.width - 1, column(std::floor(maxX - 0.5)));
    int32_t y0 = std::max(0, row(std::ceil(minY - 0.5)));
    int32_t y1 = std::min(canvas.height - 1, row(std::floor(maxY - 0.5)));
    if (x0 > x1 || y0 > y1) return;
    uint32_t flat = sameNormals ? shade(lights, a.normal, backFace) : 0;
    double inverseArea = 1.0 / area;
    for (int32_t y = y0; y <= y1; ++y) {
        double py = y + 0.5;
        for (int32_t x = x0; x <= x1; ++x) {
            double px = x + 0.5;
            // Each weight is the area opposite its corner, so wa comes from the edge b-c. The
            // three add up to the whole area, and to 1 after the division below.
            double wa = edge(b.at, c.at, px, py), wb = edge(c.at, a.at, px, py), wc = edge(a.at, b.at, px, py);
            if (wa < 0 || wb < 0 || wc < 0) continue;
            wa *= inverseArea, wb *= inverseArea, wc *= inverseArea;
            // Plain interpolation is exact here because a parallel projection keeps depth linear
            // across the picture.
            double depth = wa * a.at.depth + wb * b.at.depth + wc * c.at.depth;
            size_t index = size_t(y) * size_t(canvas.width) + size_t(x);
            // On equal depth the earlier pixel stays, so of two coinciding faces the one that
            // comes first in layer and polygon order is seen. The negated form also turns away a
            // NaN depth.
            if (!(depth < canvas.depth[index])) continue;
            canvas.depth[index] = depth;
            uint32_t pixel = flat;
            if (!sameNormals) {
                // A mix of unit vectors is shorter than 1, about 0.71 halfway between two at right
                // angles, so it has to be normalised before shading.
                Vec3 n{wa * a.normal.x + wb * b.normal.x + wc * c.normal.x, wa * a.normal.y + wb * b.normal.y + wc * c.normal.y,
                       wa * a.normal.z + wb * b.normal.z + wc * c.normal.z};
                pixel = shade(lights, normalised(n), backFace);
            }
            // Written without a bounds check, so the canvas must lie wholly inside its raster;
            // renderObject sizes the raster for that.
            canvas.raster->pixels[size_t(canvas.top + y) * size_t(canvas.raster->width) + size_t(canvas.left + x)] = pixel;
        }
    }
}

// Exact comparison is enough: normals that differ slightly take the per-pixel path and are shaded
// there.
bool sameVector(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void drawObject(const Object& object, const Camera& camera, const Framing& framing, const CornerNormalLookup& lookup,
                Canvas& canvas) {
    const Lights lights;
    std::vector<ScreenPoint> screen;
    std::vector<Vec3> positions, cornerNormals;
    std::vector<ShadedCorner> corners;
    std::vector<std::array<uint32_t, 3>> triangles;
    // l and p count skipped layers and polygons too, because polygonCornerNormals is given them as
    // positions in the whole object.
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        if (!layer.foreground) continue;
        screen.resize(layer.points.size());
        // Projected once per layer, since polygons share points and refer to them by index.
        for (size_t i = 0; i < layer.points.size(); ++i) screen[i] = project(camera, framing, layer.points[i].position);
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            // Reported before the drawable test so that skipped polygons also move the count on.
            // It starts again with each foreground layer, and runs twice for a side by side
            // picture.
            reportProgress(p, layer.polygons.size());
            Vec3 face;
            if (!drawable(layer, polygon, &face)) continue;
            // Both vectors are in object space; a face normal that runs along the viewing
            // direction means the viewer sees the back.
            bool backFace = dot(face, camera.forward) > 0;
            polygonCornerNormals(lookup, l, p, polygon, face, &cornerNormals);
            corners.resize(polygon.points.size());
            bool sameNormals = true;
            for (size_t k = 0; k < polygon.points.size(); ++k) {
                Vec3 n = toView(camera, cornerNormals[k]);
                if (backFace) n = {-n.x, -n.y, -n.z};  // lit as the side the viewer sees
                corners[k] = {screen[polygon.points[k]], n};
                // Corner 0 must be stored before this comparison, which for k = 0 sets it against
                // itself. One differing corner sends all the polygon's triangles to per-pixel
                // shading.
                sameNormals = sameNormals && sameVector(n, corners[0].normal);
            }
            if (polygon.points.size() == 3) {
                triangles.assign(1, {0, 1, 2});
            } else {
                positions.resize(polygon.points.size());
                // Copied in corner order because the triangles index the polygon's corners, not
                // the layer's points. These are object positions, not projected ones, so the split
                // does not depend on the view.
                for (size_t k = 0; k < polygon.points.size(); ++k) positions[k] = layer.points[polygon.points[k]].position;
                triangulatePolygon(positions, face, &triangles);
            }
            for (const auto& t : triangles)
                drawTriangle(canvas, lights, corners[t[0]], corners[t[1]], corners[t[2]], sameNormals, backFace);
        }
    }
}

Canvas canvasIn(Raster* raster, int32_t left, int32_t top, int32_t width, int32_t height) {
    Canvas canvas;
    canvas.raster = raster;
    canvas.left = left, canvas.top = top, canvas.width = width, canvas.height = height;
    // Starting at infinity lets the first finite depth win at every pixel.
    canvas.depth.assign(size_t(width) * size_t(height), std::numeric_limits<double>::infinity());
    return canvas;
}

void drawLabel(Raster* raster, const char* text, int32_t left, int32_t width) {
    // The strip goes first, as it would cover the text. The clip rectangle keeps a long map name
    // from running into the neighbouring label.
    fillRasterBox(raster, kLabelStrip, left, 0, width, kRenderLabelHeight);
    drawPanelText(raster, text, kLabelText, left + 8, (kRenderLabelHeight - kTextHeight) / 2,
                  PixelRect{left, 0, width, kRenderLabelHeight});
}

}  // namespace

size_t drawableFaceCount(const Object& object) {
    size_t count = 0;
    for (const Layer& layer : object.layers) {
        if (!layer.foreground) continue;
        for (const Polygon& polygon : layer.polygons) {
            Vec3 normal;
            count += drawable(layer, polygon, &normal) ? 1 : 0;
        }
    }
    return count;
}

// Success with a null *map means that nothing was asked for and no map holds values; the faces'
// own normals are then the choice. The pointer refers into the object, so it lasts only as long as
// the object's maps stay in place.
bool renderNormalMap(const Object& object, const std::string& requested, const VertexMap** map, std::string* error) {
    *map = nullptr;
    if (requested.empty()) {
        // A map without values (as the clear command leaves it) shades
        // nothing, so the choice passes over it.
        auto holdsValues = [](const VertexMap* m) {
            return m && (!m->cornerValues.empty() || !m->pointValues.empty());
        };
        const VertexMap* shadeloom = object.findVertexMap(kTypeNORM, kShadeloomNormalMap);
        if (holdsValues(shadeloom)) *map = shadeloom;
        // Reached in effect only when the preferred map is absent or without values; the first
        // other normal map with values is then taken.
        for (const VertexMap& candidate : object.vertexMaps)
            if (!*map && candidate.type == kTypeNORM && holdsValues(&candidate)) *map = &candidate;
        return true;
    }
    *map = object.findVertexMap(kTypeNORM, requested);
    // A map asked for by name is accepted even if it holds no values, unlike in the automatic
    // choice above.
    if (*map) return true;
    std::string known;
    for (const VertexMap& candidate : object.vertexMaps)
        if (candidate.type == kTypeNORM) known += (known.empty() ? "\"" : ", \"") + candidate.name + "\"";
    if (error)
        *error = "the object has no normal map \"" + requested + "\" (" +
                 (known.empty() ? std::string("it has none") : "it has " + known) + ")";
    return false;
}

std::string renderNormalsLabel(const VertexMap* map) {
    // Without a map the label is the one for face normals, so both halves of a side by side
    // picture then carry the same text.
    return map ? "normal map " + map->name : kRenderFaceLabel;
}

bool renderObject(const Object& object, const RenderOptions& options, Raster* picture, std::string* error) {
    *picture = Raster{};
    auto failWith = [&](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    const VertexMap* map = nullptr;
    if (!renderNormalMap(object, options.normalMap, &map, error)) return false;
    // Counted apart from the drawable faces, so that an object without polygons and one whose
    // polygons are all unsuitable get different reasons.
    size_t foregroundPolygons = 0;
    for (const Layer& layer : object.layers)
        if (layer.foreground) foregroundPolygons += layer.polygons.size();
    if (foregroundPolygons == 0) return failWith("the object has no polygons in its foreground layers to draw");
    if (drawableFaceCount(object) == 0)
        return failWith("none of the " + std::to_string(foregroundPolygons) +
                        " polygons in the foreground layers can be drawn (only faces of three or more points "
                        "that enclose an area are)");
    int32_t pictures = options.sideBySide ? 2 : 1;
    int32_t top = options.sideBySide ? kRenderLabelHeight : 0;
    // The limit is divided, not the width multiplied, which cannot overflow: side by side, each
    // half may be up to 8192 / 2 = 4096 pixels wide. The label strip is taken off the height in
    // the same way.
    if (options.width < 1 || options.height < 1 || options.width > kMaxRasterSide / pictures ||
        options.height > kMaxRasterSide - top)
        return failWith("a picture of " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                        (options.sideBySide ? " side by side" : "") + " is beyond the largest side of " +
                        std::to_string(kMaxRasterSide) + " pixels");
    if (!resizeRaster(picture, options.width * pictures, options.height + top, kRenderBackground))
        return failWith("cannot make a picture of that size");

    Camera camera = cameraFor(options.view);
    // One framing serves both halves, so the same point lands at the same place in each and only
    // the shading can differ.
    Framing framing = frameObject(object, camera, options.width, options.height);
    const CornerNormalLookup mapNormals{map}, faceNormals{};
    if (!options.sideBySide) {
        Canvas canvas = canvasIn(picture, 0, 0, options.width, options.height);
        drawObject(object, camera, framing, options.normals == RenderNormals::NormalMap ? mapNormals : faceNormals,
                   canvas);
        return true;
    }
    // Side by side always shows both kinds of normals, so options.normals has no effect from here
    // on. Both canvases start below the label strip.
    Canvas left = canvasIn(picture, 0, top, options.width, options.height);
    drawObject(object, camera, framing, faceNormals, left);
    Canvas right = canvasIn(picture, options.width, top, options.width, options.height);
    drawObject(object, camera, framing, mapNormals, right);
    drawLabel(picture, kRenderFaceLabel, 0, options.width);
    drawLabel(picture, renderNormalsLabel(map).c_str(), options.width, options.width);
    return true;
}

namespace {
// Both name functions read this one table. A view without an entry could not be chosen by name and
// would be reported as isometric.
constexpr std::pair<RenderView, const char*> kViewNames[] = {
    {RenderView::Isometric, "isometric"}, {RenderView::Front, "front"}, {RenderView::Back, "back"},
    {RenderView::Left, "left"},           {RenderView::Right, "right"}, {RenderView::Top, "top"},
    {RenderView::Bottom, "bottom"},
};
}  // namespace

bool renderViewFromName(const std::string& name, RenderView* view) {
    // The match is exact, including case; *view is left alone when no name fits.
    for (const auto& [value, text] : kViewNames)
        if (name == text) {
            *view = value;
            return true;
        }
    return false;
}

const char* renderViewName(RenderView view) {
    for (const auto& [value, text] : kViewNames)
        if (value == view) return text;
    return "isometric";
}

bool renderSizeFromText(const std::string& text, int32_t* width, int32_t* height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    int32_t w = 0, h = 0;
    const char* begin = text.data();
    const char* middle = begin + x;
    const char* end = begin + text.size();
    // Each number has to fill its part completely: 640x480 passes, while 640x, x480, 640 x480 and
    // 640x480x2 do not. from_chars skips no spaces and takes no plus sign.
    auto [wEnd, wProblem] = std::from_chars(begin, middle, w);
    auto [hEnd, hProblem] = std::from_chars(middle + 1, end, h);
    if (wProblem != std::errc() || wEnd != middle || hProblem != std::errc() || hEnd != end) return false;
    // This checks each side alone; renderObject applies the tighter limits of a side by side
    // picture, so 8192 can pass here and be refused there. The results are stored only after every
    // check.
    if (w < 1 || h < 1 || w > kMaxRasterSide || h > kMaxRasterSide) return false;
    *width = w;
    *height = h;
    return true;
}

}  // namespace modeler
