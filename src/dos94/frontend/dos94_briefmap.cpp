/*
 * Plays a briefing page by page and paints it. A page is a row of words, a time, a code and the
 * code's arguments, and a step walks it from pagePosition, running what is timed for the frame in
 * pageTick. Those two are kept per page, but centre, zoom and slots are shared, so selecting or
 * seeking rewinds the page and replays it with instant steps instead of restoring saved state.
 * What the steps report is merged for the room to act on. Drawing leaves the runtime as it is and
 * checks slot contents again before it indexes the record.
 */
#include "dos94/frontend/dos94_briefmap.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "varnel/xactdelt.h"
#include "varnel/xcanvas.h"
#include "varnel/xfont.h"
#include "varnel/xpaint.h"
#include "varnel/xrect.h"

namespace {

constexpr int16_t kFrameLimit = 32767;
constexpr int kSmallZoom = 32;
constexpr int kLineHeight = 10;
constexpr int kMaxLines = 64;
constexpr int kTextFont = 0;
constexpr int kBoxWidth = 70, kBoxHeight = 40, kBoxShift = 142, kBoxPointerEdge = 140;

bool ValidPage(const BriefRuntime* r, int page) { return page >= 0 && page < BRIEF_MAX_PAGES && page < r->pageCount; }
int Words(const BriefRuntime* r, int page) { return std::clamp<int>(r->pageWordCount[page], 0, BRIEF_MAX_PAGE_WORDS); }

VarnelRect Rect(int left, int top, int right, int bottom) {
  return VarnelRect{(int16_t)top, (int16_t)left, (int16_t)bottom, (int16_t)right};
}

// The command under a page's cursor: 0 when the page has run out of
// commands (which then counts as its end).
bool Pending(const BriefRuntime* r, int page, int* time, int* code) {
  const int at = r->pagePosition[page];
  // A command needs both its time and its code inside the page: of 10 words, a cursor at 8 still
  // has one, a cursor at 9 does not.
  if (at < 0 || at + 1 >= Words(r, page)) {
    *time = kFrameLimit;
    *code = BRIEF_CMD_END_OF_PAGE;
    return false;
  }
  *time = r->pageWords[page][at];
  *code = r->pageWords[page][at + 1];
  return true;
}

// These flags tell what the latest step did, no more. A step clears them on entry, and
// Dos94BriefMap_Seek reads them between steps.
void ClearStepFlags(BriefRuntime* r) {
  r->mapMoved = r->mapZoomed = r->markerCleared = r->textCleared = 0;
  r->highlightsCleared = r->labelsCleared = r->sectionMark = 0;
}

void ClearSlots(BriefRuntime* r) {
  for (int k = 0; k < BRIEF_SLOTS; ++k) r->highlightActive[k] = r->labelActive[k] = r->textSlotShown[k] = 0;
  r->markerActive = 0;
}

// A move of the centre or zoom: at frame 0 or in an instant step the map
// jumps there, otherwise it eases toward it.
void MoveTo(int16_t* current_x, int16_t* current_y, int16_t* target_x, int16_t* target_y, int x, int y, bool jump) {
  *target_x = (int16_t)x, *target_y = (int16_t)y;
  if (jump) *current_x = (int16_t)x, *current_y = (int16_t)y;
}

void Run(BriefRuntime* r, int code, const int16_t* a, bool instant, bool at_start, Dos94BriefMapStep* out) {
  const int16_t counter = instant ? DOS94_BRIEFMAP_INSTANT_COUNTER : 0;
  // Raised before the slot test below, so a text command asks for a repaint even when its slot is
  // taken or its text number is refused.
  if (code >= BRIEF_CMD_CLEAR_TEXT && code < BRIEF_CMD_SHOW_TEXT + (int)BRIEF_TEXT_AREAS) out->textChanged = 1;
  switch (code) {
    case BRIEF_CMD_SECTION_MARK: r->sectionMark = 1; return;
    case BRIEF_CMD_CLEAR_TEXT:
      for (int16_t& shown : r->textSlotShown) shown = 0;
      r->textCleared = 1;
      return;
    case BRIEF_CMD_MOVE_MAP:
      MoveTo(&r->centreX, &r->centreY, &r->targetCentreX, &r->targetCentreY, a[0], a[1], at_start || instant);
      r->mapMoved = 1;
      return;
    case BRIEF_CMD_ZOOM_MAP:
      // A zoom below 1 would collapse the map (and divide by zero while
      // easing): the command is passed over.
      if (a[0] < 1 || a[1] < 1) return;
      MoveTo(&r->zoomX, &r->zoomY, &r->targetZoomX, &r->targetZoomY, a[0], a[1], at_start || instant);
      r->mapZoomed = 1;
      return;
    case BRIEF_CMD_CLEAR_HIGHLIGHTS:
      for (int16_t& active : r->highlightActive) active = 0;
      r->highlightsCleared = 1;
      return;
    case BRIEF_CMD_CLEAR_LABELS:
      for (int16_t& active : r->labelActive) active = 0;
      r->labelsCleared = 1;
      return;
    case BRIEF_CMD_CLEAR_MARKER:
      if (r->markerActive) r->markerActive = 0, r->markerCleared = 1;
      return;
    case BRIEF_CMD_SET_MARKER:
      if (r->markerActive) return;
      r->markerActive = 1;
      r->markerX = a[0], r->markerY = a[1], r->markerW = a[2];
      r->markerCounter = counter;
      return;
    default: break;
  }
  // The slot commands: a slot takes its value only while free, and an
  // index the record does not have is passed over.
  if (code >= BRIEF_CMD_SHOW_TEXT && code < BRIEF_CMD_SHOW_TEXT + (int)BRIEF_TEXT_AREAS) {
    const int slot = code - BRIEF_CMD_SHOW_TEXT;
    if (r->textSlotShown[slot] || a[0] < 0 || a[0] >= BRIEF_MAX_TEXTS) return;
    r->textSlotShown[slot] = 1;
    r->textSlotText[slot] = a[0];
    if (slot == 1) out->narrationPage = a[0];
  } else if (code >= BRIEF_CMD_HIGHLIGHT_ICON && code < BRIEF_CMD_HIGHLIGHT_ICON + (int)BRIEF_SLOTS) {
    const int slot = code - BRIEF_CMD_HIGHLIGHT_ICON;
    if (r->highlightActive[slot] || a[0] < 0 || a[0] >= r->iconCount) return;
    r->highlightActive[slot] = 1;
    r->highlightIcon[slot] = a[0];
    r->highlightCounter[slot] = counter;
  } else if (code >= BRIEF_CMD_SHOW_LABEL && code < BRIEF_CMD_SHOW_LABEL + (int)BRIEF_SLOTS) {
    const int slot = code - BRIEF_CMD_SHOW_LABEL;
    if (r->labelActive[slot] || a[0] < 0 || a[0] >= BRIEF_MAX_STRINGS) return;
    r->labelActive[slot] = 1;
    r->labelString[slot] = a[0];
    r->labelX[slot] = a[1], r->labelY[slot] = a[2];
    r->labelCounter[slot] = counter;
  }
}

// Merges one step into a run's result: a text change sticks and the latest narration page wins.
// Steps giving 3, -1 and 5 leave 5.
void Gather(Dos94BriefMapStep* into, const Dos94BriefMapStep& step) {
  if (step.textChanged) into->textChanged = 1;
  if (step.narrationPage >= 0) into->narrationPage = step.narrationPage;
}

}  // namespace

// The order matters: the rewind sets zoom 16 and runs frame 0, so zoom 20, the cleared slots and
// text 1 in box 0 have to come after it.
void Dos94BriefMap_Defaults(BriefRuntime* r) {
  BriefPlayer_DefaultBriefing(r, 212, 138);
  r->pageTick[0] = r->pagePosition[0] = 0;
  Dos94BriefMap_RewindPage(r, 0);
  r->zoomX = r->zoomY = r->targetZoomX = r->targetZoomY = 20;
  r->centreX = r->centreY = r->targetCentreX = r->targetCentreY = 0;
  ClearStepFlags(r);
  ClearSlots(r);
  r->textSlotShown[0] = 1;
  r->textSlotText[0] = 1;
  BriefPlayer_InflightApplyLayout(r, 0);
}

// Runs the commands whose time equals the page's frame, then moves the frame on by one even if
// nothing ran. Commands with an earlier time are walked over without running, which is why a
// rebuild replays the frames from 0 instead of jumping to the last.
Dos94BriefMapStep Dos94BriefMap_StepPage(BriefRuntime* r, int page, int instant) {
  Dos94BriefMapStep out = {0, -1};
  if (!ValidPage(r, page)) return out;
  ClearStepFlags(r);
  const int frame = r->pageTick[page];
  const int words = Words(r, page);
  int at = std::clamp<int>(r->pagePosition[page], 0, words);
  int time = 0, code = 0;
  if (Pending(r, page, &time, &code) && frame >= time) {
    // The walk stops at the page's last command word, end marker or not.
    while (at + 1 < words) {
      time = r->pageWords[page][at];
      // The first later command ends the walk, whatever follows it, so a page's times must not
      // fall: an earlier time placed behind a later one is reached too late and skipped.
      if (time > frame) break;
      code = r->pageWords[page][at + 1];
      // A code outside the table counts as having no arguments. A command with 2 arguments at word
      // 10 is followed by one at 14; in a page of 13 words it is cut off and does not run.
      const int args = code >= 0 && code < 48 ? g_briefingScriptOpcodeArgCounts[code] : 0;
      if (at + 2 + args > words) {  // cut off by the end of the page
        at = words;
        break;
      }
      if (time == frame) Run(r, code, &r->pageWords[page][at + 2], instant != 0, frame == 0, &out);
      at += 2 + args;
    }
    if (at + 1 >= words) at = words;
  }
  r->pagePosition[page] = (int16_t)at;
  if (frame < kFrameLimit) r->pageTick[page] = (int16_t)(frame + 1);
  return out;
}

// The slots are freed before the step because slot commands pass over a slot in use. As the step
// runs frame 0, a valid page comes back with its frame at 1, and selecting and seeking go on from
// there.
Dos94BriefMapStep Dos94BriefMap_RewindPage(BriefRuntime* r, int page) {
  if (!ValidPage(r, page)) return Dos94BriefMapStep{0, -1};
  r->zoomX = r->zoomY = r->targetZoomX = r->targetZoomY = 16;
  r->centreX = r->centreY = r->targetCentreX = r->targetCentreY = 0;
  ClearSlots(r);
  r->pageTick[page] = 0;
  r->pagePosition[page] = 0;
  return Dos94BriefMap_StepPage(r, page, 1);
}

Dos94BriefMapStep Dos94BriefMap_SelectPage(BriefRuntime* r, int page) {
  Dos94BriefMapStep out = {0, -1};
  if (r->pageCount < 1 || r->pageCount > BRIEF_MAX_PAGES) return out;
  // Wraps both ways: with 3 pages, page 3 becomes 0, and -1 leaves remainder -1, which the next
  // line turns into 2.
  page %= r->pageCount;
  if (page < 0) page += r->pageCount;
  r->currentPage = (int16_t)page;
  // Has to be read before the rewind, which sets the frame back. A page that had reached 40 is
  // rewound to 1 and stepped 39 times, so frames 0 to 39 have run again.
  const int reached = r->pageTick[page];
  Gather(&out, Dos94BriefMap_RewindPage(r, page));
  while (r->pageTick[page] < reached) Gather(&out, Dos94BriefMap_StepPage(r, page, 1));
  BriefPlayer_InflightApplyLayout(r, r->pageLayout[page]);
  return out;
}

Dos94BriefMapStep Dos94BriefMap_Advance(BriefRuntime* r, int32_t view_time) {
  Dos94BriefMapStep out = {0, -1};
  if (view_time == 0 || !r->playing || !ValidPage(r, r->currentPage)) return out;
  const int page = r->currentPage;
  // A page of 200 frames steps through 0 to 199; the call that finds the frame at 200 rewinds and
  // so runs frame 0 itself.
  out = r->pageTick[page] < r->pageDuration[page] ? Dos94BriefMap_StepPage(r, page, 0)
                                                  : Dos94BriefMap_RewindPage(r, page);
  BriefPlayer_MoveDisplayMap(r);
  if (r->markerActive) r->markerCounter = (int16_t)(r->markerCounter + 1);
  return out;
}

// Replays the page from frame 0 and, before going on, looks at what the last step did: a section
// mark or a newly shown text stops the seek, a map move leads on to the next command, and when the
// end marker comes up first the page starts again.
Dos94BriefMapStep Dos94BriefMap_Seek(BriefRuntime* r) {
  Dos94BriefMapStep out = {0, -1};
  const int page = r->currentPage;
  if (!ValidPage(r, page)) return out;
  const int reached = r->pageTick[page];
  // A page without an end marker has nothing to stop the rebuild but its
  // length: the seek goes no further than that (or the frame it had).
  const int bound = std::max<int>(reached, r->pageDuration[page]);
  Gather(&out, Dos94BriefMap_RewindPage(r, page));
  int shown = 0;
  bool first_box_seen = false;
  for (;;) {
    int time = 0, code = 0;
    Pending(r, page, &time, &code);
    if (r->textCleared) shown = 0, first_box_seen = false;
    if (r->textSlotShown[0]) first_box_seen = true;
    // Counts the rounds since a text came up after the last clearing. Just the first round, with
    // the count at 1, is a text appearing; without the count a text that stays up would stop the
    // seek again and again.
    if (first_box_seen || r->textSlotShown[1] || r->textSlotShown[2] || r->textSlotShown[3]) ++shown;
    const bool worth = r->sectionMark || shown == 1;
    if ((worth || r->mapMoved || r->mapZoomed) && r->pageTick[page] >= reached) {
      if (worth) {
        // One more step puts the frame beyond the place found. A mark run in frame 30 is seen with
        // the frame at 31 and left at 32, so the next seek, starting from 32, does not stop there
        // again.
        Gather(&out, Dos94BriefMap_StepPage(r, page, 0));
        return out;
      }
      break;  // a map move alone: the page runs on to its next command
    }
    if (r->pageTick[page] >= bound) break;
    Gather(&out, Dos94BriefMap_StepPage(r, page, 1));
    if (code == BRIEF_CMD_END_OF_PAGE) break;
  }
  int time = 0, code = 0;
  if (!Pending(r, page, &time, &code) || code == BRIEF_CMD_END_OF_PAGE) {
    Gather(&out, Dos94BriefMap_RewindPage(r, page));
    return out;
  }
  if (r->pageTick[page] == time + 1) return out;
  if (time < r->pageTick[page]) {
    Gather(&out, Dos94BriefMap_RewindPage(r, page));
    if (time < r->pageTick[page]) return out;
  }
  while (r->pageTick[page] <= time && r->pageTick[page] < bound) Gather(&out, Dos94BriefMap_StepPage(r, page, 0));
  return out;
}

// A colour word of 0 takes the type's own group, otherwise the group is the word less 1. Small
// icons of group 0 have states of their own: type 3 at zoom 20 gives state 110 on strip 0 with
// colour 1, but state 27 on strip 1 with colour 2; from zoom 32 up both give state 2.
int Dos94BriefMap_IconState(int type, int colour, int zoom, int* strip) {
  const bool small = zoom < kSmallZoom;
  int group = -1;
  if (type >= 1 && type <= 25) group = colour ? colour - 1 : g_briefingMapDefaultIconColorGroups[type - 1];
  int state = 0;
  if (type > 25 || group < 0 || (small && group == 0)) {
    *strip = 0;
    state = small ? type + 107 : type - 1;
  } else {
    *strip = std::min(group, 2);
    state = small ? type + 24 : type - 1;
  }
  return type < 1 || state < 0 ? -1 : state;
}

// Some types share a picture and a label: 18 to 21 all use preview 17 and label 18, which shifts
// the ones after them, so type 23 gets preview 19 and label 20.
void Dos94BriefMap_SelectionText(int type, int colour, const char* name, char* out, size_t capacity, int* preview,
                                 int* group) {
  const int own = type >= 1 && type <= 25 ? g_briefingMapDefaultIconColorGroups[type - 1] : 0;
  const int colour_group = colour ? colour - 1 : own;
  *group = type < 26 ? std::clamp(colour_group, 0, 2) : 0;
  int label = type;  // 1-based into the label table
  if (type >= 18 && type <= 21) {
    *preview = 17, label = 18;
  } else if (type >= 22 && type <= 24) {
    *preview = type - 4, label = type - 3;
  } else if (type == 25) {
    *preview = -1, label = 22;
  } else {
    *preview = type - 1;
  }
  const char* tag = label >= 1 && label <= 22 ? g_briefingSelectionTypeLabels[label - 1] : "";
  // Enemy craft of the middle types are not identified.
  const bool unknown = type >= 8 && type <= 16 && colour_group >= 1;
  char text[64];
  std::snprintf(text, sizeof text, "%s: %s", tag, unknown ? "UNKNOWN" : (name ? name : ""));
  size_t n = 0;
  // Stops at 32 characters or one short of the capacity, leaving room for the zero; with capacity
  // 0 nothing is written. The cast keeps characters above 127 from reaching toupper as negative
  // values.
  for (; text[n] && n < 32 && n + 1 < capacity; ++n) out[n] = (char)std::toupper((unsigned char)text[n]);
  if (capacity) out[n] = '\0';
}

// The box stands on the side away from the pointer. Shifted by 142 and 70 wide, it ends at 212,
// flush with the right edge of a map 212 wide.
VarnelRect Dos94BriefMap_SelectionBox(const VarnelRect* map, int pointer_x) {
  const int left = map->left + (pointer_x < kBoxPointerEdge ? kBoxShift : 0);
  return Rect(left, map->top, left + kBoxWidth, map->top + kBoxHeight);
}

int Dos94BriefMap_WrapText(const char* text, const uint8_t* attributes, int width,
                           int (*measure)(const char* text, void* user), void* user, Dos94BriefMapLine* lines,
                           int capacity) {
  if (!text || !lines || capacity <= 0) return 0;
  BriefLine spans[kMaxLines];
  const int n = BriefDraw_WrapLines(text, width, measure, user, spans, std::min(capacity, kMaxLines));
  for (int i = 0; i < n; ++i) {
    Dos94BriefMapLine& line = lines[i];
    BriefDraw_MarkRuns(text, attributes, &spans[i], line.text, sizeof line.text);
    // The heading's '>' may follow the marker of a highlighted run.
    char* mark = line.text[0] == '>' ? line.text : (line.text[0] == 2 && line.text[1] == '>') ? line.text + 1 : nullptr;
    line.heading = mark != nullptr;
    // Moves strlen(mark) bytes from behind the '>', which is the rest of the line with its closing
    // zero; a run marker before the '>' stays in place.
    if (mark) std::memmove(mark, mark + 1, std::strlen(mark));
  }
  return n;
}

namespace {

int MeasureFont0(const char* text, void*) { return xfont_Get_String_Width_0(kTextFont, text); }

// The box is painted before the text is looked at, so a box without a text shows as an empty
// panel. Shadowing is switched on after that return and off at the end, which keeps the two calls
// paired.
void DrawTextBox(const BriefRuntime* r, int box, int dx, int dy) {
  VarnelRect area = r->textArea[box];
  xrect_Offset_Rect(&area, (int16_t)dx, (int16_t)dy);
  xpaint_Paint_Clipped_Rect(&area, 1);
  const int t = r->textSlotText[box];
  if (!r->textSlotShown[box] || t < 0 || t >= BRIEF_MAX_TEXTS) return;
  xrect_Inset_Rect(&area, 2, 1);
  xfont_Enable_FontID_Shadow(kTextFont);
  xfont_Set_FontID_Bold_Color(kTextFont, 2);
  static Dos94BriefMapLine lines[DOS94_BRIEFMAP_MAX_LINES];
  const int n = Dos94BriefMap_WrapText(r->texts[t], r->attributes[t], area.right - area.left, MeasureFont0, nullptr,
                                       lines, DOS94_BRIEFMAP_MAX_LINES);
  VarnelRect line = Rect(area.left, area.top, area.right, area.top + kLineHeight);
  for (int i = 0; i < n; ++i) {
    if (lines[i].heading) xfont_Print_Centered_Text(lines[i].text, &line, kTextFont, 59);
    else xfont_Print_Clipped_Text(lines[i].text, (int16_t)(line.left + 2), (int16_t)(line.top + 2), kTextFont, 47);
    xrect_Offset_Rect(&line, 0, kLineHeight);
  }
  xfont_Disable_FontID_Shadow(kTextFont);
}

void DrawSelection(const BriefRuntime* r, const VarnelRect& map, int icon, int pointer_x,
                   const Dos94BriefMapAssets* assets) {
  VarnelRect box = Dos94BriefMap_SelectionBox(&map, pointer_x);
  xpaint_Frame_Clipped_Rect(&box, 54);
  xrect_Inset_Rect(&box, 1, 1);
  xpaint_Paint_Clipped_Rect(&box, 52);
  char text[40];
  int preview = 0, group = 0;
  Dos94BriefMap_SelectionText(r->iconType[icon], r->iconColourGroup[icon], r->iconName[icon], text, sizeof text,
                              &preview, &group);
  if (preview < 0 && assets && assets->bradar) {
    VarnelRect canvas;
    xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
    xactdelt_Draw_Delta_Actor(assets->bradar, &canvas, &box, (int16_t)(box.left + 1), (int16_t)(box.top + 7), 1);
  } else if (preview >= 0 && assets) {
    BriefDraw_AnimFrame(assets->base.radar, preview, box.left + 1, box.top + 7, 0);
  }
  xfont_Print_Clipped_Text(text, (int16_t)(box.left + 2), (int16_t)(box.top + 1), 1,
                           g_briefingSelectionTextColors[group]);
}

}  // namespace

// Later layers cover earlier ones: text boxes, grid, highlights, icons, labels and last the
// selection box. Areas in the runtime are relative to the viewport, so its corner is added to
// copies of them.
void Dos94BriefMap_DrawViewport(const BriefRuntime* r, const VarnelRect* viewport, int selected_plus_one,
                                int pointer_x, const Dos94BriefMapAssets* assets) {
  if (!r || !viewport) return;
  const int dx = viewport->left, dy = viewport->top;
  xpaint_Paint_Clipped_Rect(viewport, 0);
  for (int box = 0; box < BRIEF_TEXT_AREAS; ++box)
    if (r->textAreaShown[box]) DrawTextBox(r, box, dx, dy);
  if (r->mapAreaShown) {
    // The map keeps its full size because positions are worked out from it; the copy is the one
    // cut to the canvas and used for clipping.
    VarnelRect map = r->mapArea, clip = r->mapArea;
    xrect_Offset_Rect(&map, (int16_t)dx, (int16_t)dy);
    xrect_Offset_Rect(&clip, (int16_t)dx, (int16_t)dy);
    VarnelRect canvas;
    xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
    if (xrect_Clip_Rect(&clip, &canvas)) {
      const BriefDrawAssets* base = assets ? &assets->base : nullptr;
      BriefDraw_Grid(r->mapStyle, &map, &clip, r->centreX, r->centreY, r->zoomX, r->zoomY, base);
      xcanvas_Set_Drawing_Canvas_Clip(&clip);
      const int page = ValidPage(r, r->currentPage) ? r->currentPage : 0;
      const int set = std::clamp<int>(r->pagePositionSet[page], 0, BRIEF_MAX_POSITION_SETS - 1);
      const int icons = std::clamp<int>(r->iconCount, 0, BRIEF_MAX_ICONS);
      auto at = [&](int x, int y, int* sx, int* sy) { BriefPlayer_MapToScreen(r, &map, x, y, sx, sy); };
      for (int k = 0; k < BRIEF_SLOTS; ++k) {
        const int icon = r->highlightIcon[k];
        if (!r->highlightActive[k] || icon < 0 || icon >= icons) continue;
        int x = 0, y = 0;
        at(r->iconX[set][icon], r->iconY[set][icon], &x, &y);
        const VarnelRect mark = Rect(x - 4, y - 4, x + 5, y + 5);
        BriefDraw_CraftIconHighlight(&mark, r->highlightCounter[k], r->playing, base);
      }
      for (int i = 0; i < icons; ++i) {
        int strip = 0;
        const int state = Dos94BriefMap_IconState(r->iconType[i], r->iconColourGroup[i], r->zoomX, &strip);
        if (state < 0 || !assets) continue;
        int x = 0, y = 0;
        at(r->iconX[set][i], r->iconY[set][i], &x, &y);
        BriefDraw_AnimFrame(assets->base.icons[strip], state, x, y, 1);
      }
      for (int k = 0; k < BRIEF_SLOTS; ++k) {
        const int s = r->labelString[k];
        if (!r->labelActive[k] || s < 0 || s >= BRIEF_MAX_STRINGS) continue;
        int x = 0, y = 0;
        at(r->labelX[k], r->labelY[k], &x, &y);
        BriefDraw_DoubleReadoutText(r->strings[s], 1, x, y, r->labelCounter[k]);
      }
      const int icon = selected_plus_one - 1;
      if (icon >= 0 && icon < icons) DrawSelection(r, map, icon, pointer_x, assets);
    }
  }
  // Undoes the clip set for the map, which would otherwise cut whatever is drawn after the
  // viewport.
  xcanvas_Max_Drawing_Canvas_Clip();
}
