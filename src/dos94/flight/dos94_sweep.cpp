/*
 * Draws a frame from the edge events held in the raster regions. For each row, Dos94Sweep_Row
 * brings the lists of crossings, runs and clipped edges up to date; Dos94_XTRANS2_drawxtrans then
 * merges crossings and runs by key and feeds them to ProcessEvent, which toggles faces and through
 * them opens and closes objects. The helpers share the row state s and the region pointer R, so a
 * single sweep can be under way at a time. OutputSpan paints with whatever state holds at the
 * moment, so it has to run before the nearest object, its visible face or that face's colour
 * changes.
 */
#include "dos94/flight/dos94_sweep.h"

#include <cstring>
#include <initializer_list>

#include "dos94/flight/dos94_depth.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_spans.h"
#include "game98/render/render_scene.h"
#include "port/session/port.h"

namespace {

// Where a face was opened. For an edge clipped on the left, leftIndex names its entry in the left
// list, and x and shade are not used.
struct FaceRecord {
  uint16_t x;
  uint16_t leftIndex;
  uint8_t shade;
  uint8_t leftClipped;
};

// The faces of one object open at the current x, with slots and records kept in parallel. The
// lowest open slot is the visible one, and 0 means none. Its record is copied because closing a
// face shifts the arrays.
struct FaceLayer {
  uint8_t slots[16];
  uint8_t count;
  uint8_t visible;
  FaceRecord records[16];
  FaceRecord visibleRecord;
};

// The event taken last. The cursors have already passed it when a span ending at it is painted, so
// RightEnd looks here first.
struct LastEvent {
  uint16_t id, slot, x;
  uint8_t shade;
};

// The stack holds the open objects behind the nearest one. Its top inOrder entries are known to
// lie in depth order, so they can be popped without comparing. The mask cursor runs on from row to
// row, while the stack, cursors and open flags start afresh.
struct RowState {
  FaceLayer layers[DOS94_RASTER_IDS];
  uint16_t stack[256];
  uint16_t stackCount;
  uint16_t nearest;
  int16_t inOrder;
  uint8_t open[256];
  uint8_t reevaluate;
  uint16_t row;
  uint16_t spanStart;
  uint16_t maskCursor;
  uint16_t maskBoundary;
  int8_t maskState;
  uint32_t edgeCursor, runCursor;
  LastEvent last;
};

enum { kContinue = 0, kEndOfRow = 1 };

RowState s;
Dos94RasterRegions* R;

// Slot 0 stands for no face, as in an edge with a single face, so it must not match.
bool Borders(const Dos94RasterObject* o, uint8_t edge_slot, uint8_t face) {
  return face != 0 && (o->edges[edge_slot].face1 == face || o->edges[edge_slot].face2 == face);
}

// The right end of a Gouraud span of face v of object `id`: the next edge of
// the face on this row.
void RightEnd(uint16_t id, const Dos94RasterObject* o, uint8_t v, uint16_t* x, uint8_t* shade) {
  if (s.last.id == id && Borders(o, static_cast<uint8_t>(s.last.slot), v)) {
    *x = s.last.x, *shade = s.last.shade & 63;
    return;
  }
  const Dos94SweepLists& l = R->lists;
  // Walks the rest of both lists in step, testing a crossing and then a run each turn; the index
  // checks let one list outlast the other.
  for (uint32_t c = s.edgeCursor, r = s.runCursor; c < l.sortedCount || r < l.runCount; ++c, ++r) {
    for (int k = 0; k < 2; ++k) {
      uint16_t index;
      if (k == 0 && c < l.sortedCount)
        index = l.sorted[c].event;
      else if (k == 1 && r < l.runCount)
        index = l.runs[r].event;
      else
        continue;
      const Dos94EdgeEvent& e = R->events[index];
      if (e.id == id && Borders(o, e.slot, v)) {
        *x = e.x, *shade = e.shade & 63;
        return;
      }
    }
  }
  // The face may leave the view on the right. Clipped events carry shade times 512, hence the
  // shift by 9 where the other lists are masked directly.
  for (uint32_t i = 0; i < l.rightCount; ++i) {
    const Dos94EdgeEvent& e = R->events[l.right[i].event];
    if (e.id == id && Borders(o, e.slot, v)) {
      const int32_t rx = l.right[i].x;
      *x = rx < 0 ? 0 : rx > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(rx);
      *shade = (e.shade >> 9) & 63;
      return;
    }
  }
  *x = 0xFFFF, *shade = 0;
}

void OutputSpan(uint16_t x) {
  // Behind the mask nothing is painted and spanStart stays put; AdvanceMask moves it past the
  // hidden stretch.
  if (s.maskState < 0 || s.spanStart >= x) return;
  const uint16_t end = x < g_flightVpWidth ? x : g_flightVpWidth;
  const uint16_t id = s.nearest;
  if (id >= 128) {
    Dos94_XTRANS2_outputCachedSpan(s.row, s.spanStart, end, R->lines[id & 0x7F].colour);
  } else if (id == 0 || !R->objectTable[id]) {
    Dos94_XTRANS2_outputCachedSpan(s.row, s.spanStart, end, R->backgroundColour);
  } else {
    const Dos94RasterObject* o = R->objectTable[id];
    const FaceLayer& layer = s.layers[id];
    const uint8_t v = layer.visible;
    if (!o->gouraud[v]) {
      Dos94_XTRANS2_outputCachedSpan(s.row, s.spanStart, end, o->colour[v]);
    } else {
      uint16_t rx, lx;
      uint8_t rs, ls;
      RightEnd(id, o, v, &rx, &rs);
      const FaceRecord& open = layer.visibleRecord;
      if (open.leftClipped) {
        lx = 0;
        const Dos94ClipEntry& entry = R->lists.left[open.leftIndex];
        // Finds the shade at x = 0 on the line from the clipped edge, t pixels left of the view,
        // to the right end. With t = 100, rx = 300, left shade 50 and right shade 10, f is 49152,
        // or three quarters, and ls becomes 10 + 40 * 3/4 = 40.
        const int64_t t = entry.x;
        const int64_t u = R->events[entry.event].shade;
        if (t > 0xFFFF || t < 0) {
          ls = rs;
        } else {
          int64_t f;
          if (t == 0) {
            f = 0xFFFF;
          } else {
            const int64_t n = t + rx;
            f = n < 65536 ? int64_t{rx} * 65536 / n : (int64_t{rx} / 2) * 65536 / (n / 2);
          }
          ls = static_cast<uint8_t>((rs + ((u - 512 * int64_t{rs}) * f / 65536) / 512) & 0x7F);
        }
      } else {
        lx = open.x, ls = open.shade;
      }
      Dos94_XTRANS2_outputGouraudSpan(s.row, s.spanStart, end, o->colour[v], lx, ls, rx, rs);
    }
  }
  s.spanStart = end;
}

uint8_t VisibleSlot(uint16_t id) { return id < DOS94_RASTER_IDS ? s.layers[id].visible : 0; }

void Push(uint16_t id) {
  if (s.stackCount < 256) s.stack[s.stackCount++] = id;
}

// Takes the frontmost entry off the stack, or answers 0, the background, when it is empty. If the
// winner is not on top, the top entry fills its place and the known order is lost: 4, 7, 9 with 7
// in front becomes 4, 9 with inOrder 0.
uint16_t Nearest(void) {
  if (s.stackCount == 0) return 0;
  const uint32_t top = s.stackCount - 1u;
  uint32_t at = top;
  uint16_t winner = s.stack[top];
  for (uint32_t i = top; i-- > 0;) {
    const uint16_t entry = s.stack[i];
    if (Dos94_xtrans2_getinfront(winner, entry, VisibleSlot(winner), VisibleSlot(entry)) == entry) winner = entry, at = i;
  }
  if (at == top) {
    --s.stackCount;
    if (s.inOrder > 0) --s.inOrder;
  } else {
    s.stack[at] = s.stack[top];
    --s.stackCount;
    s.inOrder = 0;
  }
  return winner;
}

void OpenObject(uint16_t id, uint16_t x) {
  s.open[id] = 1;
  // While a choice is pending there is no nearest object to compare with, so the newcomer just
  // joins the stack until Nearest runs.
  if (s.reevaluate) {
    Push(id);
    s.inOrder = 0;
    return;
  }
  if (s.nearest == 0) {
    OutputSpan(x);
    s.nearest = id;
    return;
  }
  if (Dos94_xtrans2_getinfront(s.nearest, id, VisibleSlot(s.nearest), VisibleSlot(id)) != id) {
    Push(id);
    s.inOrder = 0;
    return;
  }
  // The former nearest object goes on top as the next in depth. If 5 opens in front of 3, closing
  // 5 brings 3 back without a comparison.
  Push(s.nearest);
  ++s.inOrder;
  if (id != s.nearest) {
    OutputSpan(x);
    s.nearest = id;
  }
}

void CloseObject(uint16_t id, uint16_t x) {
  s.open[id] = 0;
  if (id == s.nearest) {
    OutputSpan(x);
    if (s.inOrder > 0 && s.stackCount > 0) {
      --s.inOrder;
      s.nearest = s.stack[--s.stackCount];
    } else if (s.maskState < 0) {
      s.nearest = 0;
      if (s.stackCount) s.reevaluate = 1;
    } else {
      s.nearest = Nearest();
    }
    return;
  }
  for (uint32_t i = s.stackCount; i-- > 0;) {
    if (s.stack[i] != id) continue;
    const uint32_t top = s.stackCount - 1u;
    if (i == top) {
      if (s.inOrder > 0) --s.inOrder;
    } else {
      s.stack[i] = s.stack[top];
      s.inOrder = 0;
    }
    --s.stackCount;
    return;
  }
}

// Exchanges the face's colour with the one stored for the level, so a second call with the same
// level restores both. Calls must therefore come in pairs.
void SwapLevel(Dos94RasterObject* o, Dos94MarkingRecord* m, uint8_t level) {
  uint8_t& colour = o->colour[m->faceSlot];
  uint8_t& gouraud = o->gouraud[m->faceSlot];
  const uint8_t c = colour, g = gouraud;
  colour = m->altColour[level], gouraud = m->altGouraud[level];
  m->altColour[level] = c, m->altGouraud[level] = g;
}

void Marking(uint16_t id, uint8_t record, uint16_t x) {
  if (record == 0 || record >= DOS94_MARKING_RECORDS) return;
  Dos94MarkingRecord* m = &R->markings[record];
  Dos94RasterObject* o = m->object < DOS94_RASTER_IDS ? R->objectTable[m->object] : nullptr;
  if (!o) return;
  // Marking ids count down from 255: id 255 is level 1 and id 254 is level 2.
  const uint8_t level = static_cast<uint8_t>(256 - id);
  if (level == 0 || level > DOS94_MARKING_LEVELS) return;
  const uint8_t old_top = m->levelCount ? m->levels[0] : 0;
  uint32_t i = 0;
  while (i < m->levelCount && m->levels[i] > level) ++i;
  // Levels are kept in descending order and each event toggles one. With 3 and 1 open, level 2
  // goes between them and the colour stays; when level 3 then closes, level 2 takes over.
  if (i < m->levelCount && m->levels[i] == level) {
    std::memmove(m->levels + i, m->levels + i + 1, m->levelCount - i - 1u);
    --m->levelCount;
  } else if (m->levelCount < DOS94_MARKING_LEVELS) {
    std::memmove(m->levels + i + 1, m->levels + i, m->levelCount - i);
    m->levels[i] = level;
    ++m->levelCount;
  }
  const uint8_t new_top = m->levelCount ? m->levels[0] : 0;
  if (new_top == old_top) return;
  if (s.nearest == m->object && s.layers[m->object].visible == m->faceSlot) OutputSpan(x);
  // The old level must be swapped out before the new one goes in, because its record holds the
  // face's own colour.
  if (old_top) SwapLevel(o, m, old_top);
  if (new_top) SwapLevel(o, m, new_top);
}

// The first edge of a face opens it and the next one closes it; closing shifts slots and records
// together so that they stay paired.
void ToggleFace(FaceLayer& layer, uint8_t face, const FaceRecord& record) {
  for (uint32_t i = 0; i < layer.count; ++i) {
    if (layer.slots[i] != face) continue;
    for (uint32_t j = i + 1; j < layer.count; ++j) {
      layer.slots[j - 1] = layer.slots[j];
      layer.records[j - 1] = layer.records[j];
    }
    --layer.count;
    return;
  }
  if (layer.count >= 16) return;  // a 17th open face is ignored
  layer.slots[layer.count] = face;
  layer.records[layer.count] = record;
  ++layer.count;
}

void ProcessEvent(const Dos94EdgeEvent& e, uint16_t x, const FaceRecord& record) {
  const uint16_t id = e.id;
  // Tested before the lines, because marking ids also lie at 128 or above.
  if (id >= R->control.firstMarkingId) {
    Marking(id, e.slot, x);
    return;
  }
  if (id >= 128) {
    if (id == R->droppedId) return;
    if (s.open[id])
      CloseObject(id, x);
    else
      OpenObject(id, x);
    return;
  }
  const Dos94RasterObject* o = R->objectTable[id];
  if (!o) return;
  FaceLayer& layer = s.layers[id];
  const uint8_t n = layer.count, v = layer.visible;
  bool flushed = false;
  for (uint8_t face : {o->edges[e.slot].face1, o->edges[e.slot].face2}) {
    if (!face) continue;
    // A span ends here if this object is in view and the face is at or in front of the visible
    // one; a change further back alters nothing on screen. The flush must precede the toggle,
    // which changes what OutputSpan reads.
    if (!flushed && (n == 0 || face <= v) && s.nearest == id) {
      OutputSpan(x);
      flushed = true;
    }
    ToggleFace(layer, face, record);
  }
  layer.visible = 0;
  for (uint32_t i = 0; i < layer.count; ++i)
    if (layer.visible == 0 || layer.slots[i] < layer.visible) {
      layer.visible = layer.slots[i];
      layer.visibleRecord = layer.records[i];
    }
  // An object opens with its first face and closes with its last. An edge shared by two faces
  // closes one and opens the other, which leaves the object open.
  if (n != 0 && layer.count == 0)
    CloseObject(id, x);
  else if (n == 0 && layer.count != 0)
    OpenObject(id, x);
}

// Reads the next run length of the mask; past its end the run is the width.
uint32_t MaskRun(const uint8_t* mask) {
  if (s.maskCursor > DOS94_COCKPIT_MASK_BYTES - 1) return g_flightVpWidth;
  uint32_t run = mask[s.maskCursor++];
  // A zero byte extends the run: 0 followed by 44 means 300 pixels.
  if (run == 0 && s.maskCursor <= DOS94_COCKPIT_MASK_BYTES - 1) run = 256 + mask[s.maskCursor++];
  return run;
}

// Moves the mask up to x. At each boundary it ends the visible span, flips the sign of the state
// and reads the next run, until the view's width is reached.
int AdvanceMask(const uint8_t* mask, uint32_t x) {
  while (x >= s.maskBoundary) {
    if (s.maskState >= 0) OutputSpan(s.maskBoundary);
    if (s.maskBoundary >= g_flightVpWidth) return kEndOfRow;
    s.maskState = static_cast<int8_t>(-s.maskState);
    if (s.maskState >= 0 && s.reevaluate) {
      s.nearest = Nearest();
      s.reevaluate = 0;
    }
    const uint32_t run = MaskRun(mask);
    s.maskBoundary = static_cast<uint16_t>(s.maskBoundary + run);
    // A hidden run is skipped as a whole: with the boundary at 100 and a run of 40, painting
    // resumes at 140.
    if (s.maskState < 0) s.spanStart = static_cast<uint16_t>(s.spanStart + run);
  }
  return kContinue;
}

// Suits lists that are nearly in order already, as little has to move. Entries with equal keys
// keep their order.
template <typename Entry>
void InsertionSort(Entry* entries, uint32_t count) {
  for (uint32_t i = 1; i < count; ++i) {
    const Entry moving = entries[i];
    const uint16_t key = Dos94Sweep_EventKey(moving.event);
    uint32_t j = i;
    while (j > 0 && key < Dos94Sweep_EventKey(entries[j - 1].event)) {
      entries[j] = entries[j - 1];
      --j;
    }
    entries[j] = moving;
  }
}

bool SteppedShade(const Dos94EdgeEvent& e) { return e.id < 128 && R->objectTable[e.id]; }

// Steps the edges carried over from the row above, drops those whose rows have run out, and
// appends the new ones unstepped, since they already stand at their first row.
void UpdateClipped(Dos94ClipEntry* list, uint32_t* count, const Dos94ClipEntry* fresh, uint32_t fresh_count) {
  uint32_t out = 0;
  for (uint32_t i = 0; i < *count; ++i) {
    Dos94ClipEntry entry = list[i];
    Dos94EdgeEvent& e = R->events[entry.event];
    const uint8_t rows = static_cast<uint8_t>((e.clip.rowsLeft & 0xFF) - 1);
    // The low byte alone counts rows; the high byte is preserved.
    e.clip.rowsLeft = static_cast<uint16_t>((e.clip.rowsLeft & 0xFF00) | rows);
    if (rows == 0) continue;
    if (e.clip.mode == 1 || e.clip.mode == 3) {
      e.clip.x = (e.clip.direction ? e.clip.x + e.clip.step : e.clip.x - e.clip.step) & 0xFFFFFF;
      entry.x = static_cast<int32_t>(e.clip.mode == 1 ? e.clip.x >> 7 : e.clip.x);
    } else {
      // The error falls by 256 a row, and the column moves when it would pass below zero. From
      // error 100 with step 640, the column moves and the error becomes 484; the next row leaves
      // 228, and the row after that moves again.
      const uint16_t old = e.clip.error;
      e.clip.error = static_cast<uint16_t>(old - 256);
      if (old <= 255) {
        entry.x += e.clip.direction ? 1 : -1;
        e.clip.error = static_cast<uint16_t>(e.clip.error + e.clip.step);
      }
    }
    if (SteppedShade(e)) {
      int16_t shade = static_cast<int16_t>(e.shade + 2 * R->objectTable[e.id]->edges[e.slot].shadeStep);
      // Reflects a shade that has turned negative, so -3 becomes 2 and the value stays within 15
      // bits.
      shade = static_cast<int16_t>(shade ^ (shade >> 15));
      e.shade = static_cast<uint16_t>(shade);
    }
    list[out++] = entry;
  }
  for (uint32_t i = 0; i < fresh_count; ++i) list[out++] = fresh[i];
  *count = out;
}

void StepRunShade(Dos94RunEntry& entry) {
  Dos94EdgeEvent& e = R->events[entry.event];
  if (R->control.mode1993 || !SteppedShade(e)) return;
  const int16_t step = R->objectTable[e.id]->edges[e.slot].shadeStep;
  // The step is 8.8 fixed point, its low byte added unsigned and its high byte signed. A step of
  // -64 turns shade 10 with fraction 0 into 9 with fraction 192, which is 9.75.
  const uint32_t fraction = uint32_t{entry.fraction} + (static_cast<uint16_t>(step) & 0xFF);
  entry.fraction = static_cast<uint8_t>(fraction);
  uint32_t shade = e.shade + static_cast<uint32_t>(step >> 8) + (fraction >> 8);
  // Bit 6 is set just past either end of 0..63, and the complement reflects the shade: 64 becomes
  // 63 and -1 becomes 0.
  if (shade & 0x40) shade = ~shade;
  e.shade = static_cast<uint16_t>(shade & 63);
}

}  // namespace

// Must run before a frame's first row, because Dos94Sweep_Row carries the counts from one row to
// the next.
void Dos94Sweep_Begin(Dos94SweepLists* l) {
  l->runCount = l->newRunCount = l->leftCount = l->rightCount = 0;
  l->newLeftCount = l->newRightCount = l->sortedCount = l->crossingCount = 0;
  const Dos94RasterRegions* r = Dos94Raster_Regions();
  l->overflow = r ? r->control.overflow : 0;
}

// Call once for each row, going down: every call steps the runs and clipped edges by one row.
void Dos94Sweep_Row(Dos94SweepLists* l, uint16_t row) {
  R = Dos94Raster_Regions();
  l->crossingCount = l->newRunCount = l->newLeftCount = l->newRightCount = 0;
  for (uint16_t i = row < DOS94_RASTER_ROWS ? R->rowHead[row] : uint16_t{DOS94_NO_EVENT}; i != DOS94_NO_EVENT;
       i = R->events[i].next) {
    const Dos94EdgeEvent& e = R->events[i];
    if (e.kind == DOS94_EVENT_CROSSING) {
      l->crossings[l->crossingCount++] = i;
    } else if (e.kind == DOS94_EVENT_RUN) {
      l->newRuns[l->newRunCount++] = {i, e.rows, e.fraction, 0};
    } else {
      const Dos94ClipEntry entry = {i, static_cast<int32_t>(e.clip.mode == 1 ? e.clip.x >> 7 : e.clip.x)};
      if (e.clip.side)
        l->newRight[l->newRightCount++] = entry;
      else
        l->newLeft[l->newLeftCount++] = entry;
    }
  }
  // An overflowing stream does not stop the sweep: what was entered before
  // the overflow is complete (dos94_raster drops the owner that did not fit).
  uint32_t kept = 0;
  // Starts from the previous row's order, which is usually close to right. After 2, 0, 1, a row
  // with two crossings starts as 0, 1 and one with four as 2, 0, 1, 3.
  for (uint32_t i = 0; i < l->sortedCount; ++i)
    if (l->sorted[i].position < l->crossingCount) l->sorted[kept++].position = l->sorted[i].position;
  for (uint32_t p = kept; p < l->crossingCount; ++p) l->sorted[kept++].position = static_cast<uint16_t>(p);
  l->sortedCount = kept;
  for (uint32_t i = 0; i < kept; ++i) l->sorted[i].event = l->crossings[l->sorted[i].position];
  InsertionSort(l->sorted, l->sortedCount);

  uint32_t out = 0, fresh = 0;
  for (uint32_t i = 0; i < l->runCount; ++i) {
    Dos94RunEntry entry = l->runs[i];
    StepRunShade(entry);
    // A run that ends hands its place to a new one, which keeps the list nearly sorted when an
    // edge continues in the next column.
    if (--entry.rowsLeft == 0) {
      if (fresh < l->newRunCount) l->runs[out++] = l->newRuns[fresh++];
    } else {
      l->runs[out++] = entry;
    }
  }
  while (fresh < l->newRunCount) l->runs[out++] = l->newRuns[fresh++];
  l->runCount = out;
  // Runs are vertical and keep their x, so the order needs mending only when new ones have come
  // in.
  if (l->newRunCount > 0 && l->runCount >= 2) InsertionSort(l->runs, l->runCount);
  UpdateClipped(l->left, &l->leftCount, l->newLeft, l->newLeftCount);
  UpdateClipped(l->right, &l->rightCount, l->newRight, l->newRightCount);
}

void Dos94_XTRANS2_drawxtrans(void) {
  R = Dos94Raster_Regions();
  if (!R) return;
  Dos94SweepLists* l = &R->lists;
  const uint8_t* mask = Dos94_display->cockpitMask;
  std::memset(&s, 0, sizeof s);
  Dos94Sweep_Begin(l);
  Dos94_XTRANS2_beginoutput();
  for (uint16_t row = 0; row < g_flightVpHeight && row < DOS94_RASTER_ROWS; ++row) {
    Dos94Sweep_Row(l, row);
    // The mask is one stream for the whole frame, so running out before the last row ends the
    // drawing.
    if (s.maskCursor > DOS94_COCKPIT_MASK_BYTES - 1) {
      KsRun_Fail("DOS renderer event storage exhausted or invalid mask");
      break;
    }
    for (FaceLayer& layer : s.layers) layer.count = 0, layer.visible = 0;
    std::memset(s.open, 0, sizeof s.open);
    s.stackCount = 0, s.nearest = 0, s.inOrder = 0, s.reevaluate = 0, s.spanStart = 0;
    s.edgeCursor = 0, s.runCursor = 0;
    s.row = row;
    // Each row of the mask opens with its state, negative for hidden, followed by the length of
    // the first run.
    s.maskState = static_cast<int8_t>(mask[s.maskCursor++]);
    s.maskBoundary = static_cast<uint16_t>(s.maskCursor >= DOS94_COCKPIT_MASK_BYTES ? g_flightVpWidth : MaskRun(mask));
    s.spanStart = s.maskState >= 0 ? 0 : s.maskBoundary;
    // The whole row is hidden. Its edges were already stepped by Dos94Sweep_Row, so the next row
    // still finds them in place.
    if (s.spanStart >= g_flightVpWidth) continue;

    const int8_t state = s.maskState;
    // The edges left of the view all act at x = 0. Treating them as hidden keeps spans from being
    // painted between them and puts off the choice of a new nearest object until all have been
    // applied.
    s.maskState = -1;
    for (uint32_t i = 0; i < l->leftCount; ++i)
      ProcessEvent(R->events[l->left[i].event], 0, FaceRecord{0, static_cast<uint16_t>(i), 0, 1});
    s.maskState = state;
    if (s.maskState >= 0 && s.reevaluate) {
      s.nearest = Nearest();
      s.reevaluate = 0;
    }

    while (s.edgeCursor < l->sortedCount || s.runCursor < l->runCount) {
      uint16_t index;
      const bool crossing_left = s.edgeCursor < l->sortedCount;
      if (s.runCursor < l->runCount &&
          (!crossing_left ||
           Dos94Sweep_EventKey(l->runs[s.runCursor].event) < Dos94Sweep_EventKey(l->sorted[s.edgeCursor].event)))
        index = l->runs[s.runCursor++].event;
      else
        index = l->sorted[s.edgeCursor++].event;
      const Dos94EdgeEvent& e = R->events[index];
      // Set before AdvanceMask, which may paint a span whose right end is this very event.
      s.last = {e.id, e.slot, e.x, static_cast<uint8_t>(e.shade)};
      if (AdvanceMask(mask, e.x) == kEndOfRow) break;
      ProcessEvent(e, e.x, FaceRecord{e.x, 0, static_cast<uint8_t>(e.shade), 0});
    }
    s.last.id = 0;
    if (s.reevaluate) {
      s.nearest = Nearest();
      s.reevaluate = 0;
    }
    // Flushes what is still open up to the right border of the view.
    AdvanceMask(mask, g_flightVpWidth);
    // Levels still open at the end of the row are undone, so the next row starts from the faces'
    // own colours. Only the top level was swapped in, so one swap is enough.
    for (uint32_t m = 1; m <= R->control.markingsUsed && m < DOS94_MARKING_RECORDS; ++m) {
      Dos94MarkingRecord* record = &R->markings[m];
      if (!record->levelCount) continue;
      Dos94RasterObject* o = record->object < DOS94_RASTER_IDS ? R->objectTable[record->object] : nullptr;
      if (o) SwapLevel(o, record, record->levels[0]);
      record->levelCount = 0;
    }
  }
  Dos94_XTRANS2_endoutput();
}
