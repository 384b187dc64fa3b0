/*
 * Runs one picture of the flight from the camera update to the finished pixels. An object's offset
 * from the camera is turned into eye space, tested against the view and left in globals and the
 * workspace's eye record, with its size and rotation set beside it, before its drawer is called
 * with only a table index. Meshes and sprites must be entered before the sweep, which turns the
 * frame's edge events into pixels; the stars follow it. The position globals are only borrowed for
 * the frame, so a new early exit after the first object would have to put them back.
 */
#include "dos94/flight/dos94_renderer.h"

#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_draw.h"
#include "dos94/flight/dos94_emit.h"
#include "dos94/flight/dos94_gate.h"
#include "dos94/flight/dos94_grimhold.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_rotscale.h"
#include "dos94/flight/dos94_sky.h"
#include "dos94/flight/dos94_spans.h"
#include "dos94/flight/dos94_sweep.h"
#include "dos94/flight/dos94_transform.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/ks.h"
#include "game98/maths/transfm2.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/present/render_objects.h"
#include "port/world/flight_camera.h"
#include "port/world/flight_timing.h"

namespace {

enum : uint8_t { kBackground = 247, kSurfaceBackground = 177 };
enum : uint16_t { kLastObject = 107 };  // entries after it are debris and embers

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// The eye-space component of a camera-relative offset along camera row r.
int32_t Eye(const Dos94DisplayWorkspace* w, int r, const int32_t offset[3]) {
  return static_cast<int32_t>(Dos94_transfm2_geteye(w->transform.camera.matrix[r], offset));
}

// Relative and eye-space position of `position` into the globals and the
// eye record.
void Place(Dos94DisplayWorkspace* w, const int32_t position[3], int32_t eye[3]) {
  int32_t* rel = w->eyeRecord.offset;
  // Subtracted as unsigned so that coordinates far apart wrap modulo 2^32 instead of overflowing a
  // signed value.
  for (int k = 0; k < 3; ++k) rel[k] = static_cast<int32_t>(static_cast<uint32_t>(position[k]) - static_cast<uint32_t>(g_flightCamera.eye[k]));
  g_camRelWorldX = rel[0], g_camRelWorldY = rel[1], g_camRelWorldZ = rel[2];
  for (int r = 0; r < 3; ++r) eye[r] = w->eyeRecord.eye[r] = Eye(w, r, rel);
  g_objectViewX = eye[0], g_objectViewY = eye[1], g_objectViewZ = eye[2];
}

bool Surface(void) { return g_grimholdSurfaceModeActive != 0; }
bool Streaking(void) { return g_hyperspaceflag == 3 || g_hyperspaceflag == 5; }

void SetSize(uint16_t size) {
  g_renderSphereRadius = size;
  Dos94_objectSize = size;
}

void DrawFlightObjects(Dos94DisplayWorkspace* w) {
  for (uint16_t i = 0; i < FLIGHTOBJ_SLOTS; ++i) {
    // The table is ordered, so the first debris entry can end the whole loop when debris is off or
    // any hyperspace stage is running.
    if (i > kLastObject && (!g_debrisEnabled || g_hyperspaceflag != 0)) break;
    KsFlightObject& o = g_objectTable[i];
    if (i == g_flightCamera.target && !g_flightCamera.chase && !g_replayviewmode) continue;
    const Dos94ModelSlot* slot = o.type ? Dos94Assets_Model(o.type) : nullptr;
    if (!slot) continue;
    uint32_t size = slot->size;
    if (o.type == 13 || o.type == 16) size *= 4;
    const int32_t position[3] = {o.x, o.y, o.z};
    if (o.genus <= 4) {
      int32_t eye[3];
      Place(w, position, eye);
      KsCraftState* craft = i < FLIGHTOBJ_CRAFT ? static_cast<KsCraftState*>(o.state) : nullptr;
      if (!craft) continue;
      // Stored before the view test, so a craft that is culled this frame still gets its current
      // eye position.
      craft->eyeX = eye[0], craft->eyeY = eye[1], craft->eyeZ = eye[2];
      // Keeps an object that is near enough for its size and inside the pyramid widened by its
      // radius. With s = 100 and z = 1000, d is 1100, so |x| = 1199 passes and 1200 is culled;
      // with s = 64 the object goes once z reaches 16384. The 64-bit sums cannot overflow.
      const int64_t s = size, z = eye[2], d = z + s;
      if (s <= (z >> 8) || d <= 0 || d <= Abs(eye[0]) - s || d <= Abs(eye[1]) - s) continue;
    } else if (o.genus == 5 || o.genus == 6 || o.genus == 10 || o.genus == 13) {
      // The visibility test takes its radius as 16 bits; a radius beyond
      // (a type 13 or 16 of size above 16,383) is held at 0xFFFF rather than
      // cut to its low bits, which would shrink it. Craft and ships above
      // cull with the whole radius (256,000 for a type 16 of size 64,000).
      if (!Dos94Renderer_CheckEye(position, static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size))) continue;
    } else {
      continue;
    }
    // The size the drawing reads is a 16-bit value, held likewise.
    SetSize(static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size));
    Dos94_fview_newcalcrotate(o.roll, o.pitch, o.heading, 0, &o);
    if (o.genus < 5)
      Dos94_DRAW_drawcomplexobject(i);
    else if (o.genus == 5 || o.genus == 6)
      Dos94_DRAW_drawlaser(i);
    else
      Dos94_ANIM_drawverysimpleobject(i);
  }
}

void DrawMissionObjects(void) {
  for (uint16_t i = 0; i < FLIGHTOBJ_MISSION_OBJECTS; ++i) {
    KsMissionObject& m = g_missionObjects[i];
    if (!m.missionType) continue;
    const uint8_t genus = m.missionGenus;
    if (!(genus >= 7 && genus <= 10) && genus != 14) continue;
    const Dos94ModelSlot* slot = Dos94Assets_Model(m.missionType);
    if (!slot) continue;
    SetSize(slot->size);
    const int32_t position[3] = {m.missionX * 256, m.missionY * 256, m.missionZ * 256};
    if (!Dos94Renderer_CheckEye(position, slot->size)) continue;
    if (m.missionType >= 33 && m.missionType <= 38) {
      // These turn by themselves, faster the later their entry.
      const uint32_t t = KsFlightTiming_MissionPoseElapsed(i);
      // Integer division groups the entries: for entry 40 and t = 32 the three angles grow by
      // 32*2/16 = 4, 2*32/16 = 4 and 32*5/32 = 5. The rate of angle 0 falls as the entry number
      // rises, unlike the other two. The sums are kept to 8 bits, so a full turn wraps, and they
      // are written back as the start for the next step.
      if (t != 0) {
        m.missionOrient[2] = static_cast<uint8_t>(m.missionOrient[2] + (t * (i / 16)) / 16);
        m.missionOrient[0] = static_cast<uint8_t>(m.missionOrient[0] + ((4 - i / 16) * t) / 16);
        m.missionOrient[1] = static_cast<uint8_t>(m.missionOrient[1] + (t * (i / 8)) / 32);
      }
    }
    // Called after the turn above, so that it sees the angles this frame draws with.
    KsRenderObjects_MissionPose(i);
    // The flag is off only while the rotation for genus 14 is worked out; it has to be on again
    // before the next object.
    if (genus == 14) g_transformLightDirectionToObjectSpace = 0;
    // The stored angles are 8 bits and move to the high byte of a 16-bit angle: 0x40 becomes
    // 0x4000, a quarter turn.
    Dos94_fview_newcalcrotate(static_cast<uint16_t>(m.missionOrient[2] << 8), static_cast<uint16_t>(m.missionOrient[1] << 8),
                              static_cast<uint16_t>(m.missionOrient[0] << 8), 0, nullptr);
    if (genus == 14) {
      g_transformLightDirectionToObjectSpace = 1;
      Dos94_gate_DrawCourseObject(i);
    } else {
      Dos94_static_drawstaticobject(i);
    }
  }
}

void StarAt(uint16_t i, int32_t x, int32_t y, int32_t z) {
  const int32_t position[3] = {x, y, z};
  // The answer is ignored on purpose: the call is made for the position it stores, which it does
  // even for a point out of view.
  Dos94Renderer_CheckEye(position, 0xFFFF);
  Dos94_DRAW_drawhyperstar(i);
}

void DrawHyperstars(Dos94DisplayWorkspace* w) {
  constexpr uint32_t kEntries = FLIGHTOBJ_MISSION_OBJECTS;
  // The stars lie in the mission object table, so the count is held to the table's length.
  const uint32_t count = g_hyperspaceEffectObjectCount < kEntries ? g_hyperspaceEffectObjectCount : kEntries;
  for (uint16_t i = 0; i < count; ++i) {
    const KsMissionObject& m = g_missionObjects[i];
    const int16_t x = m.missionX, y = m.missionY, z = m.missionZ;
    StarAt(i, x * 256, y * 256, z * 256);
    StarAt(i, x * 256, y * 256, -z * 256);
    // Both points of a pair are entered under the counter's value before this step, which then
    // moves on for the next pair.
    ++w->raster.control.nextLine;
    if (i < count / 2) {
      const int16_t nx = static_cast<int16_t>(-x), nz = static_cast<int16_t>(-z);
      // The first half of the entries gives a second pair, mirrored in x, at a half and a quarter
      // of the x and z distances with y unchanged. The shift comes before the scaling and rounds
      // down: x = 5 gives -5 >> 1 = -3, hence -768.
      StarAt(i, (nx >> 1) * 256, y * 256, (nz >> 1) * 256);
      StarAt(i, (nx >> 2) * 256, y * 256, static_cast<int16_t>(z >> 2) * 256);
      ++w->raster.control.nextLine;
    }
  }
}

}  // namespace

int Dos94Renderer_CheckEye(const int32_t position[3], uint16_t size) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w) return 0;
  int32_t eye[3];
  Place(w, position, eye);
  // The limits are slightly wider than those for craft: equality passes, and the distance test
  // uses the far side of the sphere, so size 64 is kept up to z = 16575.
  const int64_t s = size, g = int64_t{eye[2]} + s;
  if (g < 0 || (g >> 8) > s) return 0;
  if (g < Abs(eye[0]) - s) return 0;
  return g >= Abs(eye[1]) - s ? 1 : 0;
}

void Dos94_Ks_updatescreen(void) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w || !w->active) return;
  KsFlightCamera_Update();
  KsRenderCapture_CaptureWorld();
  // The eye-space and camera-relative values the simulation left (the
  // player's) are kept here and put back after drawing. The eye record that
  // lies after the bitmap queue is no copy of them: each object placed and
  // each sprite queued overwrites it, so at the frame's end it holds the last
  // object's values, and restoring from it would hand the simulation the
  // wrong object's.
  const int32_t saved[6] = {g_objectViewX, g_objectViewY, g_objectViewZ, g_camRelWorldX, g_camRelWorldY, g_camRelWorldZ};
  // The runs belong to the picture being wiped, so buffer and run table are cleared together.
  if (w->redraw || g_textureCacheFlushPending) {
    Dos94_LOGBUF2_clearbuffer(w->raster.backgroundColour);
    Dos94_xtrans2_clearruntable();
    w->redraw = 0;
    g_textureCacheFlushPending = 0;
  }
  Dos94_XTRANS2_initxtrans();
  w->raster.highlightWord = g_targetHighlightObjectAndBlinkBits;
  Dos94_backdrp2_backdrop();
  // The world z part of the viewing axis in Q15; 0x6000 is 0.75, about 41 degrees from straight
  // up. The surface is left out only for a steeper upward view from z = 0 or above.
  const int16_t up = w->transform.camera.matrix[2][2];
  if (Surface() && (up < 0x6000 || g_flightCamera.eye[2] < 0)) Dos94_Grimhold_DrawSurfaceAndTrench();
  // Needed every frame: draining the queue leaves its count at -1, and a negative count refuses
  // new sprites.
  Dos94BitmapQueue_Begin(&w->bitmaps);
  DrawFlightObjects(w);
  if (Streaking())
    DrawHyperstars(w);
  else
    DrawMissionObjects();
  // Sprites are painted into the background and enter edge crossings of their own, so they must be
  // finished before the sweep.
  Dos94_ANIM_sort_and_draw_bitmaps();
  if (Surface() && up < -0x6000) {
    // Looking steeply down, the surface colour fills the background for this one sweep and no
    // stars are drawn. The usual colour is put back at once, as a later clear of the buffer uses
    // it too.
    w->raster.backgroundColour = kSurfaceBackground;
    Dos94_XTRANS2_drawxtrans();
    w->raster.backgroundColour = kBackground;
  } else {
    Dos94_XTRANS2_drawxtrans();
    w->raster.backgroundColour = kBackground;
    if (Surface() || !Streaking()) Dos94_RTSVGA2_drawstars();
  }
  g_objectViewX = saved[0], g_objectViewY = saved[1], g_objectViewZ = saved[2];
  g_camRelWorldX = saved[3], g_camRelWorldY = saved[4], g_camRelWorldZ = saved[5];
}

void Dos94Renderer_InvalidateAssets(void) {
  Dos94DisplayWorkspace* w = Dos94_display;
  if (!w) return;
  std::memset(&w->transform, 0, sizeof w->transform);
  std::memset(&w->bitmaps, 0, sizeof w->bitmaps);
  std::memset(&w->eyeRecord, 0, sizeof w->eyeRecord);
  // Zeroing marks every rotation block as not valid, so the next sprite works out its sines again
  // even for an unchanged angle.
  std::memset(&w->rotscale, 0, sizeof w->rotscale);
  std::memset(&w->raster.lists, 0, sizeof w->raster.lists);
  Dos94Raster_Init(w);
  // Makes the next frame clear the buffer and the run table before it draws.
  w->redraw = 1;
  w->publishedGeneration = 0;
  KsPresentation_Invalidate();
}
