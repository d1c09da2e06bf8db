// Text through stb_truetype with one fixed face and size (see font.h).
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "modeler/pictures/font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "modeler/system/dynamic_library.h"

namespace modeler {

namespace {

constexpr const char* kFontFile = "DejaVuSans.ttf";
constexpr const char* kSystemFontFolder = "/usr/share/fonts/truetype/dejavu/";

// One character's picture: coverage already reduced to drawn or not.
struct Glyph {
    // Stays at this value for every character when no font loads, so panelTextWidth still gives
    // widths while drawPanelText draws nothing.
    int32_t advance = kFallbackAdvance;
    int32_t left = 0;  // offset of the bitmap from the pen
    int32_t top = 0;   // offset of the bitmap from the base line
    int32_t width = 0;
    int32_t height = 0;
    // Row by row from the top, width * height entries of 0 or 1; empty for a character without a
    // picture, such as a space.
    std::vector<uint8_t> drawn;
};

struct PanelFont {
    bool loaded = false;
    std::string path;
    // The info field points into this buffer, so it must stay alive and unchanged for as long as
    // info is used.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    // Indexed by byte value, taken as the code point: text is read one byte per character, so a
    // multi-byte UTF-8 sequence comes out as several glyphs.
    std::array<Glyph, 256> glyphs;
};

bool readFile(const std::string& path, std::vector<unsigned char>* data) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    data->clear();
    unsigned char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) data->insert(data->end(), buffer, buffer + got);
    std::fclose(file);
    return !data->empty();
}

void prepareGlyph(PanelFont* font, float scale, int codepoint) {
    Glyph& glyph = font->glyphs[size_t(codepoint)];
    int advance = 0;
    int bearing = 0;
    stbtt_GetCodepointHMetrics(&font->info, codepoint, &advance, &bearing);
    // Rounded to whole pixels so that the pen never stands between two: 1340 font units at a scale
    // of 0.005 give 6.7, hence 7.
    glyph.advance = int32_t(std::lround(advance * scale));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&font->info, codepoint, scale, scale, &x0, &y0, &x1, &y1);
    glyph.left = x0;
    glyph.top = y0;
    glyph.width = x1 - x0;
    glyph.height = y1 - y0;
    // A blank character ends here with its advance already set, so it still moves the pen.
    if (glyph.width <= 0 || glyph.height <= 0) {
        glyph.width = glyph.height = 0;
        return;
    }
    std::vector<unsigned char> coverage(size_t(glyph.width) * size_t(glyph.height), 0);
    stbtt_MakeCodepointBitmap(&font->info, coverage.data(), glyph.width, glyph.height, glyph.width, scale, scale,
                              codepoint);
    glyph.drawn.resize(coverage.size());
    // Coverage 127 is left out and 128 is drawn, so text has hard edges and a single pixel value.
    for (size_t i = 0; i < coverage.size(); ++i) glyph.drawn[i] = coverage[i] >= 128 ? 1 : 0;
}

// A failure can leave data filled, but loaded stays false until all 256 glyphs are ready.
bool loadFont(PanelFont* font, const std::string& path) {
    if (!readFile(path, &font->data)) return false;
    int offset = stbtt_GetFontOffsetForIndex(font->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&font->info, font->data.data(), offset)) return false;
    float scale = stbtt_ScaleForPixelHeight(&font->info, float(kTextPixelHeight));
    for (int codepoint = 0; codepoint < 256; ++codepoint) prepareGlyph(font, scale, codepoint);
    font->path = path;
    font->loaded = true;
    return true;
}

// Loaded at first use and kept for the life of the process: the font never
// changes and every panel shares it.
const PanelFont& panelFont() {
    static const std::unique_ptr<PanelFont> font = [] {
        auto made = std::make_unique<PanelFont>();
        std::string besideProgram = executableDirectory();
        if (!besideProgram.empty() && besideProgram.back() != '/' && besideProgram.back() != '\\')
            besideProgram += '/';
        // The copy beside the program wins; the system folder is tried only if that one fails or
        // the program's folder is unknown.
        if (!(!besideProgram.empty() && loadFont(made.get(), besideProgram + kFontFile)) &&
            !loadFont(made.get(), std::string(kSystemFontFolder) + kFontFile)) {
            // Drops whatever the failed attempts left, giving an unloaded font with an empty path
            // and fallback advances.
            made = std::make_unique<PanelFont>();
        }
        return made;
    }();
    return *font;
}

}  // namespace

bool panelFontLoaded() { return panelFont().loaded; }
std::string panelFontPath() { return panelFont().path; }

// Adds up advances, not drawn pixels, so trailing spaces count. The sum is kept in 64 bits and
// capped at INT32_MAX.
int32_t panelTextWidth(const char* text) {
    if (!text) return 0;
    const PanelFont& font = panelFont();
    int64_t width = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        width += font.glyphs[*c].advance;
    return int32_t(std::min<int64_t>(width, INT32_MAX));
}

// The y given is the top of the text line; the base line lies kTextAscent below it.
void drawPanelText(Raster* raster, const char* text, uint32_t pixel, int32_t x, int32_t y, PixelRect clip) {
    if (!text) return;
    const PanelFont& font = panelFont();
    if (!font.loaded) return;
    PixelRect area = clipRect(*raster, clip, wholeRaster(*raster));
    if (area.width == 0) return;
    // 64 bits keep the sums below from overflowing when x or y is near the int32_t limits.
    int64_t pen = x;
    int64_t baseLine = int64_t(y) + kTextAscent;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        const Glyph& glyph = font.glyphs[*c];
        if (pen >= int64_t(area.x) + area.width) break;
        for (int32_t row = 0; row < glyph.height; ++row) {
            // Rows count downwards: with the base line at 20 and top at -9, row 0 lands on 11.
            int64_t py = baseLine + glyph.top + row;
            if (py < area.y || py >= int64_t(area.y) + area.height) continue;
            for (int32_t column = 0; column < glyph.width; ++column) {
                int64_t px = pen + glyph.left + column;
                if (px < area.x || px >= int64_t(area.x) + area.width) continue;
                if (glyph.drawn[size_t(row) * size_t(glyph.width) + size_t(column)])
                    setRasterPixel(raster, int32_t(px), int32_t(py), pixel);
            }
        }
        pen += glyph.advance;
    }
}

// The raster must not be null even when text is, since its bounds are taken before the text is
// checked.
void drawPanelText(Raster* raster, const char* text, uint32_t pixel, int32_t x, int32_t y) {
    drawPanelText(raster, text, pixel, x, y, wholeRaster(*raster));
}

}  // namespace modeler
