/*
 * Lays out UTF-8 text with a font atlas and turns it into sprites or line ranges. Measuring,
 * drawing and wrapping share one decoder, one glyph lookup and one width rule, so a measured width
 * agrees with how far the pen moves when drawing. Drawing aligns by the measured width, then runs
 * the same emit pass once for the shadow, if there is one, and once for the text. Wrapping draws
 * nothing: it returns byte ranges into the caller's string, which the caller can pass back for
 * drawing. No state is kept between calls.
 */
#include "ostrel/draw2d/text.h"

#include <cmath>
#include <cstring>

#include "ostrel/platform/log.h"

static const char kCategory[] = "ostrel.scene";

// The atlas texture is not checked here, so text can be measured and wrapped without one; drawing
// checks it separately.
static int Usable(const OstrelTextStyle* style) {
  return style && style->atlas && style->atlas->glyphs && style->atlas->count != 0 && style->scale > 0.0f;
}

static int32_t Length(const char* text, int32_t length) {
  return length < 0 ? (int32_t)std::strlen(text) : length;
}

// `*offset` must be below `length`, since the lead byte is read unchecked. Each call consumes at
// least one byte, so loops that run until the offset reaches the length end even on broken input.
// Example: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
uint32_t OstrelText_DecodeUtf8(const char* text, int32_t length, int32_t* offset) {
  const uint8_t* bytes = (const uint8_t*)text;
  int32_t i = *offset;
  uint32_t lead = bytes[i++];
  if (lead < 0x80) {
    *offset = i;
    return lead;
  }
  int32_t extra;
  // `minimum` is the smallest value that needs this many bytes; C0 80 decodes to 0, below 0x80,
  // and is refused as overlong.
  uint32_t value, minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    *offset = i;  // a stray continuation byte or 0xF8 .. 0xFF
    return OSTREL_TEXT_REPLACEMENT;
  }
  for (int32_t k = 0; k < extra; ++k) {
    if (i >= length || (bytes[i] & 0xC0) != 0x80) {
      *offset = i;  // resume at the byte that did not continue
      return OSTREL_TEXT_REPLACEMENT;
    }
    value = value << 6 | (bytes[i++] & 0x3F);
  }
  *offset = i;
  // Overlong forms, surrogates and values past the last code point are not
  // characters: they show as the replacement like any other broken sequence.
  if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return OSTREL_TEXT_REPLACEMENT;
  return value;
}

// The glyph that draws `c`: its own, else the atlas's '?', else none; a
// glyph without advance is none.
static const OstrelFontGlyph* GlyphFor(const OstrelFontAtlas* atlas, uint32_t c) {
  // The replacement U+FFFD takes the '?' path too unless the atlas range covers it. A code point
  // inside the range whose glyph has no advance gives none rather than '?'.
  const OstrelFontGlyph* glyph = nullptr;
  if (c >= atlas->first && c < (uint32_t)atlas->first + atlas->count)
    glyph = &atlas->glyphs[c - atlas->first];
  else if ('?' >= atlas->first && '?' < (uint32_t)atlas->first + atlas->count)
    glyph = &atlas->glyphs['?' - atlas->first];
  return glyph && glyph->advance != 0 ? glyph : nullptr;
}

// The extra advance is in target pixels and is not scaled; a missing glyph adds neither.
static float GlyphWidth(const OstrelTextStyle* style, const OstrelFontGlyph* glyph) {
  return glyph ? (float)glyph->advance * style->scale + style->extra_advance : 0.0f;
}

static float CodePointWidth(const OstrelTextStyle* style, uint32_t c) {
  return GlyphWidth(style, GlyphFor(style->atlas, c));
}

// The last glyph's extra advance is counted as well. A newline gets no special treatment here: it
// is looked up like any other code point.
float OstrelText_MeasureWidth(const OstrelTextStyle* style, const char* text, int32_t length) {
  if (!Usable(style) || !text) return 0.0f;
  length = Length(text, length);
  float width = 0.0f;
  for (int32_t offset = 0; offset < length;) width += CodePointWidth(style, OstrelText_DecodeUtf8(text, length, &offset));
  return width;
}

float OstrelText_LineHeight(const OstrelTextStyle* style) {
  return Usable(style) ? (float)style->atlas->line_height * style->scale : 0.0f;
}

static void Emit(OstrelDrawList* list, const OstrelTextStyle* style, float x, float y, const char* text,
                 int32_t length, const float color[4], const int32_t* clip) {
  const OstrelFontAtlas* atlas = style->atlas;
  // A page size below 1 becomes 1 so that the divisions for the source rectangle stay defined.
  const float page_w = atlas->page_width < 1 ? 1.0f : (float)atlas->page_width;
  const float page_h = atlas->page_height < 1 ? 1.0f : (float)atlas->page_height;
  OstrelDrawSprite sprite;
  std::memset(&sprite, 0, sizeof sprite);
  sprite.texture = atlas->texture;
  std::memcpy(sprite.color, color, sizeof sprite.color);
  sprite.blend = OSTREL_DRAW_BLEND_PREMULTIPLIED;
  sprite.sampler = style->sampler;
  if (clip) std::memcpy(sprite.clip, clip, sizeof sprite.clip);
  // Positions are rounded to whole pixels, but the pen keeps its fraction so that rounding errors
  // do not add up along the line. From pen 10 with advances of 10.5, glyphs land at 10, 21 and 31.
  sprite.destination[1] = std::floor(y + 0.5f);
  float pen = x;
  for (int32_t offset = 0; offset < length;) {
    const OstrelFontGlyph* glyph = GlyphFor(atlas, OstrelText_DecodeUtf8(text, length, &offset));
    if (!glyph) continue;
    // A glyph without area, such as a typical space, emits no sprite but still moves the pen.
    if (glyph->width != 0 && glyph->height != 0) {
      sprite.destination[0] = std::floor(pen + 0.5f);
      sprite.destination[2] = (float)glyph->width * style->scale;
      sprite.destination[3] = (float)glyph->height * style->scale;
      sprite.source[0] = (float)glyph->x / page_w;
      sprite.source[1] = (float)glyph->y / page_h;
      sprite.source[2] = (float)(glyph->x + glyph->width) / page_w;
      sprite.source[3] = (float)(glyph->y + glyph->height) / page_h;
      OstrelDrawList_AddSprite(list, &sprite);
    }
    pen += GlyphWidth(style, glyph);
  }
}

// Emit sets the premultiplied blend mode, so the style's straight-alpha colors must pass through
// here first: (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
static void Premultiplied(const float in[4], float out[4]) {
  out[0] = in[0] * in[3];
  out[1] = in[1] * in[3];
  out[2] = in[2] * in[3];
  out[3] = in[3];
}

void OstrelText_Draw(OstrelDrawList* list, const OstrelTextStyle* style, float x, float y, int32_t alignment,
                     const char* text, int32_t length, const int32_t* clip) {
  if (!list || !Usable(style) || !style->atlas->texture || !text) return;
  length = Length(text, length);
  if (length < 1) return;
  // `x` is the left edge, the middle or the right edge of the text. With x 200 and width 100,
  // centered text starts at 150 and right-aligned text at 100; a value that is neither left nor
  // center acts as right.
  if (alignment != OSTREL_TEXT_ALIGN_LEFT) {
    float width = OstrelText_MeasureWidth(style, text, length);
    x -= alignment == OSTREL_TEXT_ALIGN_CENTER ? width * 0.5f : width;
  }
  float color[4];
  if (style->shadow_color[3] > 0.0f) {
    // The shadow shifts by a sixteenth of the scaled line height, rounded and at least one pixel:
    // a height of 24 gives 2. It goes into the list before the text.
    float d = std::fmax(std::floor((float)style->atlas->line_height * style->scale * 0.0625f + 0.5f), 1.0f);
    Premultiplied(style->shadow_color, color);
    Emit(list, style, x + d, y + d, text, length, color, clip);
  }
  Premultiplied(style->color, color);
  Emit(list, style, x, y, text, length, color, clip);
}

namespace {

// The wrap's output: lines past the capacity are counted, not written.
struct LineSink {
  OstrelTextLine* lines;
  // `written` stays within `capacity`; `emitted` goes on counting, so the difference is the number
  // of dropped lines.
  int32_t capacity, written, emitted;
  void Put(int32_t start, int32_t end, float width) {
    ++emitted;
    if (written < capacity) lines[written++] = OstrelTextLine{start, end - start, width};
  }
};

}  // namespace

// Greedy wrap. `running` is the width up to `pos` including pending spaces, while `line_width` and
// `content_end` stop at the last word, so spaces enter a line only once a word follows them.
// Unusable arguments give 0 lines; empty text gives one empty line.
int32_t OstrelText_Wrap(const OstrelTextStyle* style, const char* text, int32_t length, float max_width,
                        OstrelTextLine* lines, int32_t capacity) {
  if (!Usable(style) || !lines || capacity <= 0) return 0;
  if (!text || (length = Length(text, length)) <= 0) {
    lines[0] = OstrelTextLine{0, 0, 0.0f};
    return 1;
  }
  LineSink sink{lines, capacity, 0, 0};
  int32_t start = 0, content_end = 0;
  float line_width = 0.0f, running = 0.0f;
  bool has_content = false;
  auto next_line = [&](int32_t at) {
    start = content_end = at;
    line_width = running = 0.0f;
    has_content = false;
  };
  const float space = CodePointWidth(style, ' ');
  int32_t pos = 0;
  while (pos < length) {
    if (text[pos] == '\n') {
      // A newline closes the line even when it is empty, so "a\n\nb" gives three lines.
      sink.Put(start, content_end, line_width);
      next_line(++pos);
      continue;
    }
    if (text[pos] == ' ') {
      int32_t run_end = pos;
      float run = 0.0f;
      while (run_end < length && text[run_end] == ' ') {
        run += space;
        ++run_end;
      }
      // Spaces that overflow after a word end the line and are swallowed. Before the first word
      // they are kept, and they take up width on that line.
      if (running + run > max_width && has_content) {
        sink.Put(start, content_end, line_width);
        next_line(run_end);
      } else {
        running += run;  // trailing spaces count in neither the length nor the width
      }
      pos = run_end;
      continue;
    }
    int32_t word_end = pos;
    float word = 0.0f;
    // After a word, the next one is measured whole first. If it does not fit, the line is closed
    // and the word is measured again below, where it may be cut.
    if (has_content) {
      while (word_end < length && text[word_end] != ' ' && text[word_end] != '\n')
        word += CodePointWidth(style, OstrelText_DecodeUtf8(text, length, &word_end));
      if (running + word <= max_width) {
        running += word;
        line_width = running;
        content_end = word_end;
        pos = word_end;
        continue;
      }
      sink.Put(start, content_end, line_width);
      next_line(pos);  // the word starts the next line
      word_end = pos;
      word = 0.0f;
    }
    // The word begins the line: cut it before the glyph that would overflow,
    // each line keeping at least one glyph.
    while (word_end < length && text[word_end] != ' ' && text[word_end] != '\n') {
      int32_t next = word_end;
      float glyph = CodePointWidth(style, OstrelText_DecodeUtf8(text, length, &next));
      // `word_end > pos` lets the first glyph through however narrow the limit, which keeps the
      // loop advancing. With 10-wide glyphs and a limit of 25, "abcd" becomes "ab" and "cd".
      if (word_end > pos && running + word + glyph > max_width) {
        sink.Put(start, word_end, running + word);
        next_line(word_end);
        pos = word_end;
        word = 0.0f;
      }
      word += glyph;
      word_end = next;
    }
    running += word;
    line_width = running;
    content_end = word_end;
    has_content = true;
    pos = word_end;
  }
  // Text made only of spaces still yields one empty line, while a final newline adds no further
  // line.
  if (has_content || sink.emitted == 0) sink.Put(start, content_end, line_width);
  if (sink.emitted > sink.written)
    Ostrel_LogWarn(kCategory, "text wrap line cap (%d) hit; dropping", (int)capacity);
  return sink.written;
}
