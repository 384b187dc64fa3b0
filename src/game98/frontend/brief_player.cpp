/*
 * Plays a page of timed command words into the shown state held in a BriefRuntime. Callers pass
 * that record in and it carries the tick, word position, shown slots and map easing from one call
 * to the next. Step is the core: playing, rewinding, seeking and the in-flight variants run it one
 * tick at a time and differ in its flags and in what they reset first. Commands set map targets,
 * which MoveDisplayMap then approaches frame by frame. Layouts are copied separately, so a page
 * change has to apply its layout as well as rebuild its script state.
 */
#include "game98/frontend/brief_player.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Highlights, labels and markers put up while seeking start at this count instead of 0, so they do
// not begin afresh after a jump.
constexpr int16_t kSeekCounter = 64;
constexpr int16_t kTickLimit = 32767;
constexpr int kPickRadius = 16;
constexpr int16_t kAreaFloor = 352;

bool ValidPage(const BriefRuntime* r, int page) { return page >= 0 && page < BRIEF_MAX_PAGES && page < r->pageCount; }

// A zoom of 0 (or below) would divide by zero in the easing and make the
// map vanish; it is taken as 1.
int16_t SaneZoom(int value) { return (int16_t)(value < 1 ? 1 : value > kTickLimit ? kTickLimit : value); }

// The command the page's position points at: its tick and code. A page that
// has run out of words behaves as if it ended there.
void Pending(const BriefRuntime* r, int page, int* tick, int* code) {
  // A command needs two words, tick and code, so a single leftover word also counts as the end.
  const int at = r->pagePosition[page];
  if (at + 1 < r->pageWordCount[page]) {
    *tick = r->pageWords[page][at];
    *code = r->pageWords[page][at + 1];
  } else {
    *tick = kTickLimit;
    *code = BRIEF_CMD_END_OF_PAGE;
  }
}

// These flags describe the latest step only. BriefPlayer_SeekPageSection reads them between steps,
// before the next one clears them.
void ClearStepFlags(BriefRuntime* r) {
  r->mapMoved = r->mapZoomed = r->markerCleared = r->textCleared = 0;
  r->highlightsCleared = r->labelsCleared = r->sectionMark = 0;
}

// Runs one command whose parameter words start at a; Step has already checked that the count its
// table gives fits in the page. Slots are not overwritten: a text, highlight, label or marker
// already up stays until its clear command runs.
void Execute(BriefRuntime* r, int code, const int16_t* a, bool seeking, bool inflight, bool at_start,
             BriefStepResult* out) {
  const int16_t counter = seeking ? kSeekCounter : 0;
  if (code == BRIEF_CMD_CLEAR_TEXT) {
    for (int16_t& shown : r->textSlotShown) shown = 0;
    r->textCleared = 1;
    out->textChanged = 1;
  } else if (code >= BRIEF_CMD_SHOW_TEXT && code < BRIEF_CMD_SHOW_TEXT + (int)BRIEF_TEXT_AREAS) {
    const int area = code - BRIEF_CMD_SHOW_TEXT;
    // Set before the checks below, so a text command that is then ignored still reports a change.
    out->textChanged = 1;
    // A text index outside the file's slots is ignored.
    if (a[0] < 0 || a[0] >= BRIEF_MAX_TEXTS || r->textSlotShown[area]) return;
    r->textSlotText[area] = a[0];
    r->textSlotShown[area] = 1;
    // Reached only when the text was newly put up, so repeating a command for an occupied area
    // asks for no narration.
    if (area == 1 && !inflight) out->narrationPage = a[0];
  } else if (inflight) {
    return;  // the in-flight map knows the text commands only
  } else if (code == BRIEF_CMD_SECTION_MARK) {
    r->sectionMark = 1;
  } else if (code == BRIEF_CMD_MOVE_MAP) {
    r->targetCentreX = a[0], r->targetCentreY = a[1];
    // At tick 0 or while seeking the centre jumps to its target; in normal play only the target
    // changes and the map glides there.
    if (at_start || seeking) r->centreX = a[0], r->centreY = a[1];
    r->mapMoved = 1;
  } else if (code == BRIEF_CMD_ZOOM_MAP) {
    // The doubling is done in int before clamping, so a parameter of 20000 gives 32767 instead of
    // wrapping negative.
    r->targetZoomX = SaneZoom(2 * a[0]), r->targetZoomY = SaneZoom(2 * a[1]);
    if (at_start || seeking) r->zoomX = r->targetZoomX, r->zoomY = r->targetZoomY;
    r->mapZoomed = 1;
  } else if (code == BRIEF_CMD_CLEAR_HIGHLIGHTS) {
    for (int16_t& active : r->highlightActive) active = 0;
    r->highlightsCleared = 1;
  } else if (code >= BRIEF_CMD_HIGHLIGHT_ICON && code < BRIEF_CMD_HIGHLIGHT_ICON + (int)BRIEF_SLOTS) {
    const int slot = code - BRIEF_CMD_HIGHLIGHT_ICON;
    // An icon the file does not have is ignored.
    if (r->highlightActive[slot] || a[0] < 0 || a[0] >= r->iconCount) return;
    r->highlightIcon[slot] = a[0];
    r->highlightActive[slot] = 1;
    r->highlightCounter[slot] = counter;
  } else if (code == BRIEF_CMD_CLEAR_LABELS) {
    for (int16_t& active : r->labelActive) active = 0;
    r->labelsCleared = 1;
  } else if (code >= BRIEF_CMD_SHOW_LABEL && code < BRIEF_CMD_SHOW_LABEL + (int)BRIEF_SLOTS) {
    const int slot = code - BRIEF_CMD_SHOW_LABEL;
    if (r->labelActive[slot] || a[0] < 0 || a[0] >= BRIEF_MAX_STRINGS) return;
    r->labelString[slot] = a[0];
    r->labelX[slot] = a[1], r->labelY[slot] = a[2];
    r->labelActive[slot] = 1;
    r->labelCounter[slot] = counter;
  } else if (code == BRIEF_CMD_CLEAR_MARKER) {
    if (r->markerActive) r->markerActive = 0, r->markerCleared = 1;
  } else if (code == BRIEF_CMD_SET_MARKER) {
    if (r->markerActive) return;
    r->markerActive = 1;
    r->markerX = a[0], r->markerY = a[1], r->markerW = a[2];
    r->markerCounter = counter;
  }
}

// Runs the commands due at the page's current tick, then moves the tick on by one. The stored tick
// is therefore the next one to run: after tick 0 has run it reads 1.
BriefStepResult Step(BriefRuntime* r, int page, bool seeking, bool inflight) {
  // The empty result uses -1 because 0 is a valid text index and so a valid narration page.
  BriefStepResult out = {0, -1};
  if (!ValidPage(r, page)) return out;
  ClearStepFlags(r);
  const int t = r->pageTick[page];
  int pending_tick = 0, pending_code = 0;
  Pending(r, page, &pending_tick, &pending_code);
  if (t >= pending_tick) {
    const uint8_t* counts = inflight ? g_inflightMapCommandParameterCounts : g_briefingScriptOpcodeArgCounts;
    const int known = inflight ? 42 : 48;
    const int words = r->pageWordCount[page];
    int at = r->pagePosition[page];
    // The walk never leaves the page's words, closing command or not.
    while (at + 1 < words) {
      const int tick = r->pageWords[page][at];
      if (tick > t) break;
      const int code = r->pageWords[page][at + 1];
      // An unknown code is taken to have no parameters, so the walk resumes at the very next word.
      const int args = code >= 0 && code < known ? counts[code] : 0;
      // A command whose parameters would run past the page ends the script here and is not run.
      if (at + 2 + args > words) {
        at = words;
        break;
      }
      // Ticks are expected in ascending order. With commands at 30 and then 20, the step at tick
      // 30 walks past both but runs only the first.
      if (tick == t) Execute(r, code, &r->pageWords[page][at + 2], seeking, inflight, t == 0, &out);
      at += 2 + args;
    }
    if (at + 1 >= words) at = words;
    r->pagePosition[page] = (int16_t)at;
  }
  // The tick stops at the int16_t limit, since wrapping would turn it negative.
  if (t < kTickLimit) r->pageTick[page] = (int16_t)(t + 1);
  return out;
}

// The steps a caller ran as one: any text change, and the last narration
// page a text in area 1 asked for.
void Gather(BriefStepResult* into, const BriefStepResult& step) {
  if (step.textChanged) into->textChanged = 1;
  // A step that asked for nothing must not erase an earlier request.
  if (step.narrationPage >= 0) into->narrationPage = step.narrationPage;
}

VarnelRect Doubled(const VarnelRect& a) {
  return VarnelRect{(int16_t)(2 * a.top), (int16_t)(2 * a.left), (int16_t)(2 * a.bottom), (int16_t)(2 * a.right)};
}

}  // namespace

// Leaves the page's tick and position as they were, so both init functions rewind page 0 straight
// afterwards.
void BriefPlayer_DefaultBriefing(BriefRuntime* r, int16_t map_right, int16_t map_bottom) {
  std::memset(r->strings, 0, sizeof r->strings);
  std::memset(r->texts, 0, sizeof r->texts);
  std::memset(r->attributes, 0, sizeof r->attributes);
  r->playing = 1;
  r->iconCount = 0;
  r->positionSetCount = 1;
  r->layoutCount = 1;
  std::memset(r->layoutArea, 0, sizeof r->layoutArea);
  std::memset(r->layoutEnable, 0, sizeof r->layoutEnable);
  r->layoutArea[0][BRIEF_MAP_AREA] = VarnelRect{0, 0, map_bottom, map_right};
  r->layoutEnable[0][BRIEF_MAP_AREA] = 1;
  r->pageCount = 1;
  r->pageDuration[0] = 200;
  r->pageWordCount[0] = 2;
  r->pagePositionSet[0] = 0;
  r->pageLayout[0] = 0;
  r->pageWords[0][0] = BRIEF_END_TICK;
  r->pageWords[0][1] = BRIEF_CMD_END_OF_PAGE;
  r->currentPage = 0;
}

namespace {

void ClearShownState(BriefRuntime* r) {
  r->centreX = r->centreY = r->targetCentreX = r->targetCentreY = 0;
  r->mapAreaShown = 0;
  for (int16_t& shown : r->textAreaShown) shown = 0;
  r->markerActive = 0;
  for (int k = 0; k < BRIEF_SLOTS; ++k) r->highlightActive[k] = r->labelActive[k] = 0;
  for (int16_t& shown : r->textSlotShown) shown = 0;
}

// Does not check the layout index; both callers do. Copying afresh from the stored layout also
// means that applying it twice does not double the areas twice.
void CopyLayout(BriefRuntime* r, int layout) {
  for (int a = 0; a < BRIEF_TEXT_AREAS; ++a) {
    r->textArea[a] = r->layoutArea[layout][a];
    r->textAreaShown[a] = r->layoutEnable[layout][a];
  }
  r->mapArea = r->layoutArea[layout][BRIEF_MAP_AREA];
  r->mapAreaShown = r->layoutEnable[layout][BRIEF_MAP_AREA];
}

}  // namespace

int BriefPlayer_MoveToValue(int value, int target, int step) {
  if (value < target) return value + step > target ? target : value + step;
  if (value > target) return value - step < target ? target : value - step;
  return value;
}

void BriefPlayer_InitRuntime(BriefRuntime* r) {
  BriefPlayer_DefaultBriefing(r, 420, 330);
  BriefPlayer_RewindPage(r, 0);
  // Has to follow the rewind, which sets every zoom to 16.
  r->zoomX = r->zoomY = r->targetZoomX = r->targetZoomY = 20;
  ClearStepFlags(r);
  ClearShownState(r);
  // Text area 0 is switched on after ClearShownState, which would hide it again, and the layout
  // comes last because the same call clears the area flags.
  r->textSlotShown[0] = 1;
  r->textSlotText[0] = 1;
  BriefPlayer_ApplyLayout(r, r->pageLayout[r->currentPage]);
}

BriefStepResult BriefPlayer_StepPage(BriefRuntime* r, int page, int seeking) {
  return Step(r, page, seeking != 0, false);
}

BriefStepResult BriefPlayer_RewindPage(BriefRuntime* r, int page) {
  if (!ValidPage(r, page)) return BriefStepResult{0, -1};
  r->centreX = r->centreY = r->targetCentreX = r->targetCentreY = 0;
  r->zoomX = r->zoomY = r->targetZoomX = r->targetZoomY = 16;
  r->markerActive = 0;
  for (int k = 0; k < BRIEF_SLOTS; ++k) r->highlightActive[k] = r->labelActive[k] = r->textSlotShown[k] = 0;
  r->pageTick[page] = 0;
  r->pagePosition[page] = 0;
  // Run as seeking, so what tick 0 puts up starts at the seek count. The page is left at tick 1.
  return Step(r, page, true, false);
}

BriefStepResult BriefPlayer_SelectPage(BriefRuntime* r, int page) {
  BriefStepResult out = {0, -1};
  if (r->pageCount < 1) return out;
  page %= r->pageCount;
  // The remainder of a negative number is negative in C++: with 3 pages, -1 stays -1 and becomes
  // page 2 here.
  if (page < 0) page += r->pageCount;
  r->currentPage = (int16_t)page;
  // Read before the rewind resets it. A page that stood at tick 50 is rebuilt until it stands at
  // 49; one at 2 or below ends at 1.
  const int had = r->pageTick[page];
  Gather(&out, BriefPlayer_RewindPage(r, page));
  while (r->pageTick[page] < had - 1) Gather(&out, Step(r, page, true, false));
  BriefPlayer_ApplyLayout(r, r->pageLayout[page]);
  return out;
}

// Replays the page from its start, because the shown state can only be built forwards, and looks
// for the first section at or after the tick where it stood. If the script closes first, the page
// starts over.
BriefStepResult BriefPlayer_SeekPageSection(BriefRuntime* r, int page) {
  BriefStepResult out = {0, -1};
  if (!ValidPage(r, page)) return out;
  const int target = r->pageTick[page];
  Gather(&out, BriefPlayer_RewindPage(r, page));
  int run = 0;
  bool seen = false;
  bool at_section = false;
  for (;;) {
    int pending_tick = 0, code = 0;
    Pending(r, page, &pending_tick, &code);
    if (r->textCleared) run = 0, seen = false;
    bool any_text = seen;
    for (int16_t shown : r->textSlotShown) any_text = any_text || shown;
    // run counts the passes since text appeared after the last clear, so 1 means that the step
    // just made brought it up.
    if (any_text) ++run, seen = true;
    if ((r->mapZoomed || r->mapMoved || r->sectionMark || run == 1) && r->pageTick[page] >= target) {
      at_section = true;
      break;
    }
    Gather(&out, Step(r, page, true, false));
    // code was read before the step, so the loop ends one step after the closing command comes
    // next. Running out of words reports the same code, which ends the loop on a page without one.
    if (code == BRIEF_CMD_END_OF_PAGE) break;
  }
  // A mark or new text needs just one more step, played normally. A map move or zoom goes on to
  // the next command below.
  if (at_section && (r->sectionMark || run == 1)) {
    Gather(&out, Step(r, page, false, false));
    return out;
  }
  int pending_tick = 0, code = 0;
  Pending(r, page, &pending_tick, &code);
  if (code == BRIEF_CMD_END_OF_PAGE) {
    Gather(&out, BriefPlayer_RewindPage(r, page));
    return out;
  }
  if (pending_tick == r->pageTick[page] - 1) return out;
  if (pending_tick < r->pageTick[page]) {
    Gather(&out, BriefPlayer_RewindPage(r, page));
    if (r->pageTick[page] > pending_tick) return out;
  }
  // Plays up to and including the next command: if it is at tick 60, the page ends at 61. The
  // limit test is needed because the tick stops at 32767 and could never pass a pending tick of
  // that value.
  while (r->pageTick[page] <= pending_tick && r->pageTick[page] < kTickLimit)
    Gather(&out, Step(r, page, false, false));
  return out;
}

BriefStepResult BriefPlayer_Advance(BriefRuntime* r, int32_t view_time) {
  BriefStepResult out = {0, -1};
  if (!r->playing || view_time == 0) return out;
  const int page = r->currentPage;
  if (!ValidPage(r, page)) return out;
  // A rewind runs tick 0 itself, so a page of 200 ticks repeats every 200 calls: one rewind, then
  // ticks 1 to 199.
  if (r->pageTick[page] < r->pageDuration[page])
    out = Step(r, page, false, false);
  else
    out = BriefPlayer_RewindPage(r, page);
  BriefPlayer_MoveDisplayMap(r);
  return out;
}

void BriefPlayer_MoveDisplayMap(BriefRuntime* r) {
  int step = 1;
  // Zoom changes by 1 while small, otherwise by 8 when far off and 2 when near. From 16 to 32 it
  // goes to 24, then 26, 28 and so on.
  if (r->zoomX > 9) {
    const int distance = std::max(std::abs(r->zoomX - r->targetZoomX), std::abs(r->zoomY - r->targetZoomY));
    step = distance > 11 ? 8 : 2;
  }
  r->zoomX = (int16_t)BriefPlayer_MoveToValue(r->zoomX, r->targetZoomX, step);
  r->zoomY = (int16_t)BriefPlayer_MoveToValue(r->zoomY, r->targetZoomY, step);
  // About the number of map units in one screen pixel, so the glide looks equally fast at any
  // zoom. At zoom 16 it is 17: a distance of 300 moves by 68, one of 200 by 34.
  const int q = 256 / SaneZoom(r->zoomX) + 1;
  const int distance = std::max(std::abs(r->centreX - r->targetCentreX), std::abs(r->centreY - r->targetCentreY));
  const int centre_step = distance / q <= 15 ? 2 * q : 4 * q;
  r->centreX = (int16_t)BriefPlayer_MoveToValue(r->centreX, r->targetCentreX, centre_step);
  r->centreY = (int16_t)BriefPlayer_MoveToValue(r->centreY, r->targetCentreY, centre_step);
  for (int k = 0; k < BRIEF_SLOTS; ++k) {
    if (r->highlightActive[k]) r->highlightCounter[k] = (int16_t)(r->highlightCounter[k] + 1);
    if (r->labelActive[k]) r->labelCounter[k] = (int16_t)(r->labelCounter[k] + 1);
  }
}

void BriefPlayer_ApplyLayout(BriefRuntime* r, int layout) {
  if (layout < 0 || layout >= BRIEF_MAX_LAYOUTS) return;
  CopyLayout(r, layout);
  for (VarnelRect& area : r->textArea) area = Doubled(area);
  r->mapArea = Doubled(r->mapArea);
  if (r->mapAreaShown) {
    VarnelRect& first = r->textArea[0];
    // first refers to the stored area, so the map placed below it uses the raised bottom. An area
    // of 0 to 30 becomes 0 to 40, and a map 200 high then spans 41 to 241.
    if (first.bottom - first.top < 40) first.bottom = (int16_t)(first.top + 40);
    const int height = r->mapArea.bottom - r->mapArea.top;
    r->mapArea.top = (int16_t)(first.bottom + 1);
    r->mapArea.bottom = (int16_t)(r->mapArea.top + height);
    r->textArea[1].top = (int16_t)(r->mapArea.bottom + 1);
    r->textArea[1].bottom = kAreaFloor;
  } else {
    for (int k = 0; k < 3; ++k)
      if (!r->textAreaShown[k + 1]) r->textArea[k].bottom = kAreaFloor;
  }
}

// The rectangle supplies only its middle; points outside it are not clipped. At zoom 16, a point
// 160 units right of the centre lands 10 pixels right of the middle.
void BriefPlayer_MapToScreen(const BriefRuntime* r, const VarnelRect* rect, int x, int y, int* screen_x,
                             int* screen_y) {
  *screen_x = rect->left + ((rect->right - rect->left) >> 1) + (x - r->centreX) * r->zoomX / 256;
  *screen_y = rect->top + ((rect->bottom - rect->top) >> 1) + (y - r->centreY) * r->zoomY / 256;
}

int BriefPlayer_FindShipOnScreen(const BriefRuntime* r, const VarnelRect* rect, int screen_x, int screen_y,
                                 int* icon) {
  const int set = ValidPage(r, r->currentPage) ? r->pagePositionSet[r->currentPage] : 0;
  if (set < 0 || set >= BRIEF_MAX_POSITION_SETS) return 0;
  int best = -1, best_distance = 0;
  for (int i = 0; i < r->iconCount && i < BRIEF_MAX_ICONS; ++i) {
    if (r->iconType[i] < 1 || r->iconType[i] > 25) continue;
    int x = 0, y = 0;
    BriefPlayer_MapToScreen(r, rect, r->iconX[set][i], r->iconY[set][i], &x, &y);
    // The larger of the two offsets, so the pick area is a square. On a tie the lower icon index
    // wins.
    const int distance = std::max(std::abs(x - screen_x), std::abs(y - screen_y));
    if (best < 0 || distance < best_distance) best = i, best_distance = distance;
  }
  // An offset of 15 is a hit and 16 is not. On a miss the caller's icon is left untouched.
  if (best < 0 || best_distance >= kPickRadius) return 0;
  if (icon) *icon = best;
  return 1;
}

void BriefPlayer_InflightInit(BriefRuntime* r) {
  BriefPlayer_DefaultBriefing(r, 421, 327);
  BriefPlayer_InflightRewindPage(r, 0);
  r->zoomX = r->zoomY = r->targetZoomX = r->targetZoomY = 20;
  ClearStepFlags(r);
  ClearShownState(r);
  r->textSlotShown[0] = 1;
  r->textSlotText[0] = 1;
  BriefPlayer_InflightApplyLayout(r, r->pageLayout[0]);
}

int BriefPlayer_InflightStepPage(BriefRuntime* r, int page) { return Step(r, page, false, true).textChanged; }

void BriefPlayer_InflightRewindPage(BriefRuntime* r, int page) {
  if (!ValidPage(r, page)) return;
  for (int16_t& shown : r->textSlotShown) shown = 0;
  r->pageTick[page] = 0;
  r->pagePosition[page] = 0;
  Step(r, page, false, true);
}

// Unlike BriefPlayer_SelectPage this returns to the same tick: a page at 50 runs ticks 0 to 49
// again.
void BriefPlayer_InflightReseekPage(BriefRuntime* r, int page) {
  if (!ValidPage(r, page)) return;
  const int had = r->pageTick[page];
  BriefPlayer_InflightRewindPage(r, page);
  while (r->pageTick[page] < had) Step(r, page, false, true);
}

void BriefPlayer_InflightClearPageCommands(BriefRuntime* r, int page) {
  // Checked against the array size, not the page count, so a page beyond the count is emptied too,
  // though Step then ignores it and its tick stays 0. Texts already shown stay up.
  if (page < 0 || page >= BRIEF_MAX_PAGES) return;
  r->pageWords[page][0] = BRIEF_END_TICK;
  r->pageWords[page][1] = BRIEF_CMD_END_OF_PAGE;
  r->pageWordCount[page] = 2;
  r->pageTick[page] = 0;
  r->pagePosition[page] = 0;
  Step(r, page, false, true);
}

void BriefPlayer_InflightApplyLayout(BriefRuntime* r, int layout) {
  if (layout < 0 || layout >= BRIEF_MAX_LAYOUTS) return;
  CopyLayout(r, layout);
}
