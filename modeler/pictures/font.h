// The stand-in's one panel font: DejaVu Sans (fonts-dejavu-core) at a fixed
// pixel size, drawn without smoothing so that pictures are the same bytes on
// every run and every pixel test can ask for an exact colour.
//
// - Every text line is kTextHeight pixels high; drawn at (x, y), its base line
//   is the row y + kTextAscent. The text's own top-left is (x, y).
// - Each byte of the text is one character (Latin-1); a character advances
//   the pen by its font advance rounded to whole pixels, without kerning, and
//   the text width is the sum of those advances.
// - A glyph pixel is drawn, in the full colour, where the font's coverage at
//   that pixel is at least half; nothing is blended.
// - Without the font file (looked for next to the program, then in
//   /usr/share/fonts/truetype/dejavu) every character is kFallbackAdvance
//   wide and nothing is drawn, so layouts still work.
#pragma once

#include <cstdint>
#include <string>

#include "modeler/pictures/raster.h"

namespace modeler {

constexpr int32_t kTextPixelHeight = 13;  // the font's ascent-to-descent span
constexpr int32_t kTextHeight = 15;       // one line, with leading
constexpr int32_t kTextAscent = 11;       // top of the line to the base line
constexpr int32_t kFallbackAdvance = 7;

bool panelFontLoaded();
std::string panelFontPath();  // empty without the font

int32_t panelTextWidth(const char* text);
// Draws into `raster`, inside `clip` only.
void drawPanelText(Raster* raster, const char* text, uint32_t pixel, int32_t x, int32_t y, PixelRect clip);
void drawPanelText(Raster* raster, const char* text, uint32_t pixel, int32_t x, int32_t y);

}  // namespace modeler
