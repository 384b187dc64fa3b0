// Text drawn from a font atlas as one sprite per visible glyph into a 2D
// draw list: measuring, line height, drawing with alignment and an optional
// drop shadow, and wrapping into lines no wider than a limit. Strings are
// UTF-8 with an optional byte length (below 0: up to the NUL).
#pragma once
#include <cstdint>

#include "ostrel/draw2d/draw_list.h"
#include "ostrel/draw2d/font_atlas.h"

struct OstrelTextStyle {
  const OstrelFontAtlas* atlas;
  float scale;  // target pixels per atlas pixel
  float color[4];         // straight alpha
  float shadow_color[4];  // drawn only when its alpha is above 0
  float extra_advance;    // after every glyph with a non-zero advance
  int32_t sampler;        // the draw list's sampler choice
};

struct OstrelTextLine {
  int32_t start;   // byte offset
  int32_t length;  // bytes
  float width;
};

enum : int32_t {
  OSTREL_TEXT_ALIGN_LEFT = 0,
  OSTREL_TEXT_ALIGN_CENTER = 1,
  OSTREL_TEXT_ALIGN_RIGHT = 2,
};

constexpr uint32_t OSTREL_TEXT_REPLACEMENT = 0xFFFD;

// Decodes the code point at `*offset` and moves the offset past what it used.
// Anything that is not well-formed UTF-8 (a stray or invalid byte, a missing
// continuation, an overlong form, a surrogate, a value above U+10FFFF) gives
// U+FFFD.
uint32_t OstrelText_DecodeUtf8(const char* text, int32_t length, int32_t* offset);

float OstrelText_MeasureWidth(const OstrelTextStyle* style, const char* text, int32_t length);
float OstrelText_LineHeight(const OstrelTextStyle* style);
void OstrelText_Draw(OstrelDrawList* list, const OstrelTextStyle* style, float x, float y, int32_t alignment,
                     const char* text, int32_t length, const int32_t* clip);
int32_t OstrelText_Wrap(const OstrelTextStyle* style, const char* text, int32_t length, float max_width,
                        OstrelTextLine* lines, int32_t capacity);
