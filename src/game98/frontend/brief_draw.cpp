/*
 * Draws a briefing's text areas, map, icons, labels and selection readout from a BriefRuntime that
 * it only reads. BriefDraw_ViewportAndSelection is the outer call: it paints the text when a
 * redraw is asked for, then the grid, the overlays and the readout box over them. Small helpers
 * turn icon types, colour groups and counters into frames, rectangles and strings, and the drawing
 * functions print or paint the results. Nothing is kept between calls; pictures and the sound
 * callback come in through the assets. The grid and the overlays narrow the canvas clip and put
 * the saved one back.
 */
#include "game98/frontend/brief_draw.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "game98/frontend/brief_player.h"
#include "varnel/xactdelt.h"
#include "varnel/xcanvas.h"
#include "varnel/xdelta.h"
#include "varnel/xfont.h"
#include "varnel/xmemhdl.h"
#include "varnel/xpaint.h"

// Indexed by icon type less one, and used only for an icon whose own colour is 0.
const int16_t g_briefingMapDefaultIconColorGroups[25] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 0,
                                                         0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
const char* const g_briefingIconResourceNames[3] = {"iconsg64", "iconsr64", "iconsb64"};
// Not indexed by type throughout: types 18 to 21 share "MIN", so from type 22 on the index is the
// type less 4. BriefDraw_ReadoutLine does this mapping.
const char* const g_briefingSelectionTypeLabels[22] = {"K-R", "P-K", "T-N", "V/F", "V/I", "V/B", "GUN", "TRN",
                                                       "SHU", "TUG", "CON", "FRT", "CRS", "FRG", "CRV", "GRV",
                                                       "V/A", "MIN", "COM", "NAV", "PRB", "D-V"};
const uint8_t g_briefingSelectionTextColors[3] = {62, 54, 50};

namespace {

constexpr int kParagraphFont = 3;
constexpr int kLineHeight = 20;
constexpr int kAreaIndent = 65;
constexpr int kMaxParagraphLines = 64;

// Rounds down for negative values too, where plain division rounds toward zero: -1 over 256 gives
// -1, not 0. The divisor must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Keeps the result within 0 to 3 for negative k, so -1 gives 3 and the line pattern runs on
// unbroken across the map's origin.
int Mod4(int k) { return ((k % 4) + 4) % 4; }

// Takes left, top, right, bottom, while VarnelRect stores top before left.
VarnelRect Rect(int left, int top, int right, int bottom) {
  return VarnelRect{(int16_t)top, (int16_t)left, (int16_t)bottom, (int16_t)right};
}

// Draws frame `frame` of an animation centred on a point (its own origin
// offset and half its size).
void DrawCentredFrame(VarnelActor* anim, int frame, int x, int y) {
  // A missing animation or a frame out of range draws nothing, so callers may pass a frame without
  // checking it.
  if (!anim || frame < 0 || frame >= anim->frame_count) return;
  VarnelHandle image = xactor_Get_Actor_Array_Data(anim, (int16_t)frame);
  // The rectangle is read from the image's header, so data shorter than a header is refused first.
  if (image <= 0 || xmemhdl_Get_Handle_Size(image) < VARNEL_DELT_HEADER) return;
  VarnelRect r;
  xdelta_Get_Image_Rect(static_cast<const uint8_t*>(xmemhdl_Lock_Handle(image)), 0, 0, &r);
  // The image's own offset is taken out along with half its size. For an image spanning 3 to 13
  // and x = 100, it is drawn at 92 and covers 95 to 105.
  xactdelt_Draw_Clipped_Delta(image, (int16_t)(x - r.left - (r.right - r.left) / 2),
                              (int16_t)(y - r.top - (r.bottom - r.top) / 2), 0);
}

void DrawFrameAt(VarnelActor* anim, int frame, int x, int y) {
  if (!anim || frame < 0 || frame >= anim->frame_count) return;
  VarnelHandle image = xactor_Get_Actor_Array_Data(anim, (int16_t)frame);
  if (image > 0) xactdelt_Draw_Clipped_Delta(image, (int16_t)x, (int16_t)y, 0);
}

// The user pointer carries the font number itself, not the address of one, which lets
// BriefDraw_WrapLines work with any measuring function.
int MeasureFont(const char* text, void* user) {
  return xfont_Get_String_Width_0((int16_t)(intptr_t)user, text);
}

}  // namespace

void BriefDraw_AnimFrame(VarnelActor* anim, int frame, int x, int y, int centred) {
  if (centred) DrawCentredFrame(anim, frame, x, y);
  else DrawFrameAt(anim, frame, x, y);
}

// Returns 2 for a major line, 1 for a minor one and 0 for none. Up to zoom 15 only each fourth
// line shows, from 16 to 31 the one halfway between as well, and from 32 on all of them.
int BriefDraw_GridLineKind(int k, int zoom) {
  if (Mod4(k) == 0) return 2;
  if (zoom <= 15) return 0;
  return zoom > 31 || Mod4(k) == 2 ? 1 : 0;
}

void BriefDraw_Grid(int map_style, const VarnelRect* rect, const VarnelRect* clip, int centre_x, int centre_y,
                    int zoom_x, int zoom_y, const BriefDrawAssets* assets) {
  VarnelRect area = *rect;
  if (clip) xrect_Clip_Rect(&area, clip);
  const uint8_t frame_colour = map_style ? 28 : 63;
  const uint8_t major_colour = map_style ? 40 : 62;
  VarnelRect saved;
  xcanvas_Get_Drawing_Canvas_Clip(&saved);
  xcanvas_Set_Drawing_Canvas_Clip(&area);
  xpaint_Paint_Clipped_Rect(&area, map_style ? 24 : 16);
  if (!map_style && assets && assets->stars) DrawFrameAt(assets->stars, 0, rect->left, rect->top);
  xpaint_Frame_Clipped_Rect(rect, frame_colour);
  // A zoom of 0 would divide by zero below, so both are raised to at least 1.
  zoom_x = std::max(zoom_x, 1), zoom_y = std::max(zoom_y, 1);
  const int mid_x = rect->left + ((rect->right - rect->left) >> 1);
  const int mid_y = rect->top + ((rect->bottom - rect->top) >> 1);
  // The lines whose screen position falls inside the rectangle, one map
  // square beyond each edge.
  const int first_k = FloorDiv(centre_x + (rect->left - mid_x) * 256 / zoom_x, 256) - 1;
  const int last_k = FloorDiv(centre_x + (rect->right - mid_x) * 256 / zoom_x, 256) + 1;
  const int first_j = FloorDiv(centre_y + (rect->top - mid_y) * 256 / zoom_y, 256) - 1;
  const int last_j = FloorDiv(centre_y + (rect->bottom - mid_y) * 256 / zoom_y, 256) + 1;
  const int height = rect->bottom - rect->top, width = rect->right - rect->left;
  for (int pass = 1; pass <= 2; ++pass) {  // minor lines first, then major
    const uint8_t colour = pass == 1 ? frame_colour : major_colour;
    for (int k = first_k; k <= last_k; ++k) {
      if (BriefDraw_GridLineKind(k, zoom_x) != pass) continue;
      const int x = mid_x + (256 * k - centre_x) * zoom_x / 256;
      if (x >= rect->left && x < rect->right) xpaint_Vert_Clipped_Line((int16_t)x, rect->top, (int16_t)height, colour);
    }
    for (int j = first_j; j <= last_j; ++j) {
      // The kind comes from zoom_x for the rows as well, so both directions thin out together;
      // zoom_y only sets the spacing.
      if (BriefDraw_GridLineKind(j, zoom_x) != pass) continue;
      const int y = mid_y + (256 * j - centre_y) * zoom_y / 256;
      if (y >= rect->top && y < rect->bottom) xpaint_Horiz_Clipped_Line(rect->left, (int16_t)y, (int16_t)width, colour);
    }
  }
  xcanvas_Set_Drawing_Canvas_Clip(&saved);
}

// Turns a counter into the frames of a closing highlight. Counts 0 to 2 add one outer frame each,
// 3 to 8 draw four frames closing in, 9 to 12 lose them one by one until 12 has none, and from 13
// a filled box stays.
int BriefDraw_HighlightFrames(const VarnelRect* box, int c, BriefHighlightFrame out[BRIEF_HIGHLIGHT_MAX_FRAMES]) {
  if (c < 0) return 0;
  // A negative inset grows the box by that many pixels on each side.
  auto grown = [box](int by) {
    VarnelRect r = *box;
    xrect_Inset_Rect(&r, (int16_t)-by, (int16_t)-by);
    return r;
  };
  auto frames = [&](int grow, int count, int first_colour) {
    VarnelRect r = grown(grow);
    for (int i = 0; i < count; ++i) {
      // Each frame lies 2 pixels inside the one before, with a colour 8 higher. Count 1 starts 18
      // out with colour 39 and then has 16 out with 47.
      out[i] = BriefHighlightFrame{r, (uint8_t)(first_colour + 8 * i), 0};
      xrect_Inset_Rect(&r, 2, 2);
    }
    return count;
  };
  if (c <= 2) return frames(18, c + 1, 47 - 8 * c);
  if (c <= 8) return frames(24 - 2 * c, 4, 23);
  if (c <= 12) return frames(2 * (12 - c), 12 - c, 23);
  out[0] = BriefHighlightFrame{grown(2), 52, 1};
  // The outline blinks, present at 13, 15 and 17 and absent at 14, 16 and 18, and stays on from
  // 19.
  if ((c <= 18 && (c & 1)) || c >= 19) {
    out[1] = BriefHighlightFrame{grown(2), 54, 0};
    return 2;
  }
  return 1;
}

void BriefDraw_CraftIconHighlight(const VarnelRect* box, int counter, int playing, const BriefDrawAssets* assets) {
  BriefHighlightFrame frames[BRIEF_HIGHLIGHT_MAX_FRAMES];
  const int n = BriefDraw_HighlightFrames(box, counter, frames);
  for (int i = 0; i < n; ++i) {
    if (frames[i].fill)
      xpaint_Paint_Clipped_Rect(&frames[i].rect, frames[i].colour);
    else
      xpaint_Frame_Clipped_Rect(&frames[i].rect, frames[i].colour);
  }
  // The effect belongs to one step of the counter and is left out while the briefing is not
  // playing.
  if (counter == 2 && playing && assets && assets->sound_effects_on && assets->play_effect) assets->play_effect(38);
}

// A set colour is one more than its group, so colour 3 means group 2; colour 0 falls back on the
// type's default, and a type outside 1 to 25 on group 0.
int BriefDraw_IconGroup(int type, int colour) {
  if (colour != 0) return colour - 1;
  return type >= 1 && type <= 25 ? g_briefingMapDefaultIconColorGroups[type - 1] : 0;
}

// Returns 0 for a type of 0 or less and leaves both outputs untouched, so callers must test the
// result before using them.
int BriefDraw_IconFrame(int type, int colour, int zoom_x, int* group, int* frame) {
  if (type <= 0) return 0;
  const bool near = zoom_x >= 32;
  // Types past 25 have no entry in the group table and use group 0 at any zoom.
  if (type > 25) {
    *group = 0;
    *frame = near ? type - 1 : type + 107;
    return 1;
  }
  const int g = BriefDraw_IconGroup(type, colour);
  // From zoom 32 the frame is the type less one in the group's own set. Below it groups 1 and 2
  // use a second run and group 0 a third: type 1 is frame 0 near, and 25 or 108 far.
  if (near) {
    *group = g < 0 ? 0 : std::min(g, 2);
    *frame = type - 1;
  } else if (g >= 1) {
    *group = std::min(g, 2);
    *frame = type + 24;
  } else {
    *group = 0;
    *frame = type + 107;
  }
  return 1;
}

void BriefDraw_ReadoutLine(int type, int group, const char* name, char* out, size_t capacity, int* frame) {
  const char* label = "???";
  int f = 0;
  if (type >= 1 && type <= 17) {
    label = g_briefingSelectionTypeLabels[type - 1], f = type - 1;
  } else if (type >= 18 && type <= 21) {
    label = "MIN", f = 17;
  } else if (type >= 22 && type <= 24) {
    // Type 22 becomes index 18, "COM", and type 24 index 20, "PRB".
    label = g_briefingSelectionTypeLabels[type - 4], f = type - 4;
  } else if (type == 25) {
    // -1 stands for the last radar frame; the number is known only to the caller that holds the
    // animation.
    label = "D-V", f = -1;
  }
  // For types 8 to 16 the name is withheld unless the group is 0; the label before it still tells
  // the type.
  std::string shown = type >= 8 && type <= 16 && group >= 1 ? "UNKNOWN" : std::string(name ? name : "");
  // With 32 characters of name, a label of three and the separator, the line takes 37 characters
  // and fits the caller's 64.
  if (shown.size() > 32) shown.resize(32);
  // The cast matters: toupper is undefined for a negative char, which a character above 127 can
  // be.
  for (char& ch : shown) ch = (char)std::toupper((unsigned char)ch);
  std::snprintf(out, capacity, "%s: %s", label, shown.c_str());
  if (frame) *frame = f;
}

VarnelRect BriefDraw_ReadoutBox(const VarnelRect* map, int mouse_x) {
  // The box goes to the side away from the pointer: mouse_x 100 puts it 142 to the right of the
  // map's edge, 200 puts it at the edge.
  const int left = map->left + (mouse_x < 140 ? 142 : 0);
  return Rect(left, map->top, left + 136, map->top + 84);
}

// Types a text out as count rises. Once count is more than one past the length, the whole text is
// printed in its settled colour, 51.
void BriefDraw_ReadoutText(const char* text, int font, int x, int y, int count) {
  if (!text || (count & 0x8000) || count < 0) return;
  const int length = (int)std::strlen(text);
  if (length + 1 < count) {
    xfont_Print_Clipped_Text(text, (int16_t)x, (int16_t)y, (int16_t)font, 51);
    return;
  }
  const int shown = std::min(length, count);
  // For a text of 6 and a count of 3 this gives 3: "ABC" is printed in 48, "AB" over it in 49 and
  // "A" in 50. At count 6 only the last character is still one shade off.
  const int fading = std::min(length - count + 1, 3);
  const std::string typed(text, (size_t)shown);
  // Each print is one character shorter and one shade nearer the settled
  // colour, so the newest characters keep the darker shades.
  for (int i = 0; i <= fading && shown - i > 0; ++i)
    xfont_Print_Clipped_Text(typed.substr(0, (size_t)(shown - i)).c_str(), (int16_t)x, (int16_t)y, (int16_t)font,
                             (uint8_t)(51 - fading + i));
  // The block cursor stands just after the typed part and goes once the last character is out.
  // With nothing typed yet it starts at the text's own position.
  if (length > count) {
    const int width = shown ? xfont_Get_String_Width_0((int16_t)font, typed.c_str()) : 0;
    VarnelRect cursor = Rect(x + width + 2, y, x + width + 8, y + 6);
    xpaint_Paint_Clipped_Rect(&cursor, 51);
  }
}

void BriefDraw_DoubleReadoutText(const char* text, int font, int x, int y, int count) {
  // Doubling would move bit 0x4000 into 0x8000, the bit that hides a text, so both are refused
  // here. The doubled count types two characters per step.
  if (count & 0xC000 || count < 0) return;
  BriefDraw_ReadoutText(text, font, x, y, 2 * count);
}

// Fills each line with as many words as measure less than the width. Lines are offsets into the
// text, not copies, so the attributes of the same text can be read with the same positions. Text
// beyond the capacity is left out.
int BriefDraw_WrapLines(const char* text, int width, int (*measure)(const char*, void*), void* user, BriefLine* lines,
                        int capacity) {
  if (!text || !lines || capacity <= 0) return 0;
  int count = 0;
  int at = 0;
  std::string candidate;
  while (text[at] != '\0' && count < capacity) {
    const int start = at;
    int end = at;        // the line as accepted so far (exclusive)
    int next = at;       // where the following line starts
    bool forced = false;  // "$" ends the line
    for (;;) {
      // The next word: up to a blank, "$" or the end.
      int word_end = end;
      while (text[word_end] == ' ') ++word_end;
      while (text[word_end] != '\0' && text[word_end] != ' ' && text[word_end] != '$') ++word_end;
      // Measured from the line's start, blanks included, since the width of the whole line decides
      // and not the sum of its words.
      candidate.assign(text + start, (size_t)(word_end - start));
      if (word_end > end && measure(candidate.c_str(), user) < width) {
        end = word_end;
        next = end;
        if (text[end] == '$') {
          // The "$" is stepped over and belongs to neither line.
          next = end + 1;
          forced = true;
          break;
        }
        if (text[end] == '\0') break;
        continue;
      }
      if (word_end == end) {  // no word left: "$" or the end right here
        // A "$" right at the start yields a line of length 0, so "AB$$CD" has an empty line in the
        // middle. Stepping past it is also what keeps the outer loop moving.
        next = text[end] == '$' ? end + 1 : end;
        forced = text[end] == '$';
        break;
      }
      if (end == start) {
        // The first word alone is too wide: break it where it stops
        // fitting (at least one character) instead of looping on it.
        int cut = start + 1;
        // With characters 10 wide and a width of 35, three fit (30) and a fourth does not (40), so
        // the cut falls after the third and the rest of the word starts the next line.
        while (cut < word_end) {
          candidate.assign(text + start, (size_t)(cut + 1 - start));
          if (measure(candidate.c_str(), user) >= width) break;
          ++cut;
        }
        end = next = cut;
      } else {
        // One blank is swallowed by the break; further ones would open the next line.
        next = end + (text[end] == ' ' ? 1 : 0);  // break at the last blank
      }
      break;
    }
    (void)forced;
    lines[count++] = BriefLine{start, end - start};
    at = next;
  }
  return count;
}

// Copies a line and puts a control character where the highlighting changes: 2 before a
// highlighted run, 1 before a plain one. With only C highlighted, "ABCD" becomes A, B, 2, C, 1, D.
void BriefDraw_MarkRuns(const char* text, const uint8_t* attributes, const BriefLine* line, char* out,
                        size_t capacity) {
  if (!capacity) return;
  size_t o = 0;
  int previous = 0;
  // Each turn may write a mark and a character, and the closing zero needs a place too, hence the
  // test for two more.
  for (int i = 0; i < line->length && o + 2 < capacity; ++i) {
    const int at = line->start + i;
    const int highlighted = attributes && attributes[at] ? 1 : 0;
    // A line that starts plain gets no mark, so its first character stays first;
    // BriefDraw_ParagraphInFont looks for ">" there. A highlighted run carried over from the line
    // before is marked again.
    if (i == 0 ? highlighted : highlighted != previous) out[o++] = (char)(highlighted ? 2 : 1);
    previous = highlighted;
    out[o++] = text[at];
  }
  out[o] = '\0';
}

void BriefDraw_Paragraph(const VarnelRect* rect, const char* text, const uint8_t* attributes, int flag, int indent) {
  if (!rect) return;
  VarnelRect area = *rect;
  if (indent) area.left = (int16_t)(area.left + kAreaIndent);
  BriefDraw_ParagraphInFont(&area, text, attributes, flag, kParagraphFont, kLineHeight);
}

void BriefDraw_ParagraphInFont(const VarnelRect* rect, const char* text, const uint8_t* attributes, int flag,
                               int16_t font, int line_height) {
  if (!rect || !text) return;
  const VarnelRect& area = *rect;
  xfont_Enable_FontID_Shadow(font);
  xfont_Set_FontID_Bold_Color(font, 2);
  BriefLine lines[kMaxParagraphLines];
  const int n = BriefDraw_WrapLines(text, area.right - area.left, MeasureFont, (void*)(intptr_t)font, lines,
                                    kMaxParagraphLines);
  for (int i = 0; i < n; ++i) {
    // Twice the text size leaves room for a mark before each character.
    char marked[2 * BRIEF_TEXT_SIZE + 2];
    BriefDraw_MarkRuns(text, attributes, &lines[i], marked, sizeof marked);
    VarnelRect box = Rect(area.left, area.top + line_height * i, area.right, area.top + line_height * (i + 1));
    // A plain ">" at the start centres the line and is not printed itself, unless the flag is set.
    // Each wrapped line is tested alone, so the continuation of a centred line goes to the left.
    if (marked[0] == '>' && !flag)
      xfont_Print_Centered_Text(marked + 1, &box, font, 59);
    else
      xfont_Print_Clipped_Text(marked, (int16_t)(box.left + 2), (int16_t)(box.top + 2), font, 47);
  }
}

// Draws highlights first, then icons, then labels, so an icon lies over its own highlight and a
// label over both.
void BriefDraw_Overlays(const BriefRuntime* r, const VarnelRect* map, const VarnelRect* clip,
                        const BriefDrawAssets* assets) {
  const int page = r->currentPage >= 0 && r->currentPage < BRIEF_MAX_PAGES ? r->currentPage : 0;
  // The page selects one of several sets of icon positions. Both indexes are brought into range,
  // as they index the arrays below directly.
  const int set = std::clamp<int>(r->pagePositionSet[page], 0, BRIEF_MAX_POSITION_SETS - 1);
  VarnelRect saved, area = *map;
  if (clip) xrect_Clip_Rect(&area, clip);
  xcanvas_Get_Drawing_Canvas_Clip(&saved);
  xcanvas_Set_Drawing_Canvas_Clip(&area);
  for (int k = 0; k < BRIEF_SLOTS; ++k) {
    const int icon = r->highlightIcon[k];
    if (!r->highlightActive[k] || icon < 0 || icon >= r->iconCount) continue;
    int x = 0, y = 0;
    BriefPlayer_MapToScreen(r, map, r->iconX[set][icon], r->iconY[set][icon], &x, &y);
    // A box of 17 by 17 with the icon's point in its middle; the highlight grows out from it.
    VarnelRect box = Rect(x - 8, y - 8, x + 9, y + 9);
    BriefDraw_CraftIconHighlight(&box, r->highlightCounter[k], r->playing, assets);
  }
  for (int i = 0; i < r->iconCount && i < BRIEF_MAX_ICONS; ++i) {
    int group = 0, frame = 0;
    // Skips icons without a type, for which group and frame were not set.
    if (!BriefDraw_IconFrame(r->iconType[i], r->iconColourGroup[i], r->zoomX, &group, &frame)) continue;
    int x = 0, y = 0;
    BriefPlayer_MapToScreen(r, map, r->iconX[set][i], r->iconY[set][i], &x, &y);
    if (assets) DrawCentredFrame(assets->icons[group], frame, x, y);
  }
  for (int k = 0; k < BRIEF_SLOTS; ++k) {
    const int s = r->labelString[k];
    if (!r->labelActive[k] || s < 0 || s >= BRIEF_MAX_STRINGS) continue;
    int x = 0, y = 0;
    BriefPlayer_MapToScreen(r, map, r->labelX[k], r->labelY[k], &x, &y);
    BriefDraw_DoubleReadoutText(r->strings[s], 0, x, y, r->labelCounter[k]);
  }
  xcanvas_Set_Drawing_Canvas_Clip(&saved);
}

void BriefDraw_ViewportAndSelection(const BriefRuntime* r, const VarnelRect* actor_rect, const VarnelRect* clip,
                                    int redraw, int selected_plus_one, int mouse_x, const BriefDrawAssets* assets) {
  // The areas in the runtime are relative to the actor's corner; they are copied and moved, so the
  // runtime stays as it was.
  const int dx = actor_rect->left, dy = actor_rect->top;
  // Only the background and text areas wait for a redraw; the map below is painted on each call in
  // which it is shown.
  if (redraw) {
    xpaint_Paint_Clipped_Rect(actor_rect, 0);
    for (int a = 0; a < BRIEF_TEXT_AREAS; ++a) {
      if (!r->textAreaShown[a]) continue;
      VarnelRect area = r->textArea[a];
      xrect_Offset_Rect(&area, (int16_t)dx, (int16_t)dy);
      xpaint_Paint_Clipped_Rect(&area, 1);
      const int t = r->textSlotText[a];
      if (!r->textSlotShown[a] || t < 0 || t >= BRIEF_MAX_TEXTS) continue;
      xrect_Inset_Rect(&area, 8, 4);
      // The second area alone is indented, and only while the map is shown.
      BriefDraw_Paragraph(&area, r->texts[t], r->attributes[t], 0, a == 1 && r->mapAreaShown);
    }
  }
  if (!r->mapAreaShown) return;
  VarnelRect map = r->mapArea;
  xrect_Offset_Rect(&map, (int16_t)dx, (int16_t)dy);
  BriefDraw_Grid(r->mapStyle, &map, clip, r->centreX, r->centreY, r->zoomX, r->zoomY, assets);
  BriefDraw_Overlays(r, &map, clip, assets);
  // The selection comes in plus one, so 0 means none and turns into -1, which ends the drawing
  // here.
  const int icon = selected_plus_one - 1;
  if (icon < 0 || icon >= r->iconCount) return;
  VarnelRect box = BriefDraw_ReadoutBox(&map, mouse_x);
  xpaint_Paint_Clipped_Rect(&box, 52);
  xpaint_Frame_Clipped_Rect(&box, 54);
  const int group = BriefDraw_IconGroup(r->iconType[icon], r->iconColourGroup[icon]);
  char line[64];
  int frame = 0;
  BriefDraw_ReadoutLine(r->iconType[icon], group, r->iconName[icon], line, sizeof line, &frame);
  if (assets && assets->radar) {
    // Resolves the -1 that BriefDraw_ReadoutLine gives for type 25 to the last frame of the radar
    // animation.
    if (frame < 0) frame = assets->radar->frame_count - 1;
    DrawFrameAt(assets->radar, frame, box.left + 1, box.top + 7);
  }
  // The group may lie outside the three text colours, so it is held within 0 to 2 before it is
  // used as an index.
  xfont_Print_Clipped_Text(line, (int16_t)(box.left + 2), (int16_t)(box.top + 1), 0,
                           g_briefingSelectionTextColors[std::clamp(group, 0, 2)]);
}
