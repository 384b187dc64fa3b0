/*
 * Carries a flight view from the engine's drawing to the writer slot: BeginView opens the single
 * pending snapshot for one surface, CaptureWorld fills it, SealView adds the resource set, and
 * Presented moves it into the slot when a surface holding it is shown. The surface records
 * remember which view each classic surface holds, so that copies, clears and swaps are followed.
 * The mission, world and presentation serials, with owner and invalidated, decide whether a slot
 * still counts as current. Starting or ending a mission or changing the world discards the pending
 * view and exports the new state at once.
 */
#include "port/present/render_capture.h"

#include <cstring>

#include "ostrel/platform/log.h"
#include "ostrel/platform/pacing.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/cockpit_assets.h"
#include "port/present/hud.h"
#include "port/present/render_assets.h"
#include "port/present/render_camera.h"
#include "port/present/render_objects.h"
#include "port/present/render_sky.h"
#include "port/present/render_world.h"
#include "port/present/render_snapshot.h"
#include "port/world/flight_timing.h"

static int initialized;
static int active;
// Set by every surface reset and cleared by the next accepted presentation; while it is set,
// Export empties the slot instead of keeping its view.
static int invalidated;
static uint8_t owner;
// 0 or 1, and added to KS_CAPTURE_AWAITED to choose between the two awaited owners, so those two
// values must stay adjacent.
static int rebuilding;
static uint8_t version;
static uint8_t content;
// Never set back during a mission, only counted up, so a snapshot with an older serial is
// recognised by a plain comparison.
static uint64_t mission, world, presentation;
static uint64_t write_serial;
static uint64_t pending_serial;
static uint64_t view_serial;
static uint64_t completion_serial;
static uint64_t simulation_ticks;
// The one view under construction. Hooks may write to it while it is open and not sealed; once
// sealed it waits for its surface to be shown.
static KsRenderSnapshot pending;
static int pending_open, pending_sealed;
// Indexed directly by surface number, so entry 0 is unused.
static KsCaptureSurface surfaces[KS_CAPTURE_SURFACE_COUNT];
static uint32_t dos_palette[256];
static uint64_t palette_revision;

static bool DosEdition(void) { return version == 93 || version == 94; }
static bool SurfaceIndex(int index) { return index >= 1 && index <= 5; }

static void ExportWriter(void) {
  if (KsRenderSnapshot* slot = KsRenderSnapshot_Writer()) KsRenderCapture_Export(slot);
}

// The quotient is 1 + 28 / r in whole numbers: r = 12 gives 40 / 12 = 3 and so 36, while r = 28
// gives 56, since 28 itself does not exceed 28. The test for 0 avoids a division by zero.
uint16_t KsRenderCapture_ReferencePeriod(uint32_t r) { return r ? (uint16_t)(r * ((r + 28) / r)) : 0; }

void KsRenderCapture_ResetSurfaces(void) {
  invalidated = 1;
  // A presented view is lost with the surfaces, so its owner goes back to waiting. Callers set
  // rebuilding beforehand, because it picks the awaited state here.
  if (active && (owner == KS_CAPTURE_PRESENTED || owner == KS_CAPTURE_AWAITED_REBUILDING || rebuilding))
    owner = (uint8_t)(KS_CAPTURE_AWAITED + rebuilding);
  KsRenderSnapshot_Clear(&pending);
  pending_sealed = pending_open = 0;
  std::memset(surfaces, 0, sizeof surfaces);
  if (KsRenderSnapshot* slot = KsRenderSnapshot_Writer()) {
    slot->view_valid = 0;
    slot->hud_valid = 0;
    slot->completion_valid = 0;
  }
}

void KsRenderCapture_Init(void) {
  rebuilding = 0;
  write_serial = pending_serial = view_serial = completion_serial = 0;
  world = mission = presentation = simulation_ticks = 0;
  content = version = 0;
  owner = KS_CAPTURE_NONE;
  active = 0;
  initialized = 1;
  std::memset(dos_palette, 0, sizeof dos_palette);
  palette_revision = 0;
  KsRenderObjects_Reset();
  KsHud_Enable(0);
  KsRenderSnapshot_Clear(&pending);
  KsRenderCapture_ResetSurfaces();
}

void KsRenderCapture_Shutdown(void) {
  KsRenderCapture_ResetSurfaces();
  active = 0;
  initialized = 0;
  KsHud_Reset();
  KsHud_Enable(0);
  KsCockpitAssets_Reset();
}

// HUD capture runs while a mission is captured by a flight owner.
static void FollowOwner(void) { KsHud_Enable(active && owner > KS_CAPTURE_FRONTEND); }

// The new world serial makes Export clear the writer slot. The new presentation serial makes
// IsCurrentPresentation turn down snapshots taken before the change.
void KsRenderCapture_WorldChanged(void) {
  ++world;
  ++presentation;
  rebuilding = 0;
  simulation_ticks = 0;
  KsRenderObjects_Reset();
  KsRenderCapture_ResetSurfaces();
  ExportWriter();
}

void KsRenderCapture_BeginMission(uint8_t edition_code, uint8_t classic_content) {
  if (!initialized) return;
  version = edition_code;
  content = classic_content;
  ++mission;
  KsHud_Reset();
  KsCockpitAssets_Reset();
  KsRenderAssets_BeginMission(edition_code, classic_content);
  KsHud_Enable(1);
  // Set before WorldChanged, so that its export already treats the mission as running and gives
  // the slot a resource set.
  active = 1;
  owner = KS_CAPTURE_AWAITED;
  // Makes the first palette of the mission count as new even if its colours equal the last ones.
  palette_revision = 0;
  KsRenderCapture_WorldChanged();
}

void KsRenderCapture_EndMission(void) {
  if (!active) return;
  // Cleared before WorldChanged, whose export then writes edition 0, gives up the slot's cockpit
  // reference and stops before capturing assets.
  active = 0;
  KsHud_Reset();
  KsHud_Enable(0);
  KsCockpitAssets_Reset();
  KsRenderAssets_EndMission();
  KsRenderCapture_WorldChanged();
}

// Starts a new world within the same mission. If a view had been presented, the presentation
// serial is kept and rebuilding is set, so an earlier snapshot still passes IsCurrentPresentation
// until the new world has its first view.
void KsRenderCapture_ContinueFlight(void) {
  ++world;
  if (!active || owner < KS_CAPTURE_PRESENTED) {
    ++presentation;
    rebuilding = 0;
  } else {
    rebuilding = 1;
  }
  simulation_ticks = 0;
  KsRenderObjects_Reset();
  KsRenderCapture_ResetSurfaces();
  ExportWriter();
}

void KsRenderCapture_SetOwner(uint8_t value) {
  if (!initialized) return;
  // Setting the same owner again does nothing, except for KS_CAPTURE_AWAITED, which starts a new
  // wait and a new presentation each time.
  if (value == owner && value != KS_CAPTURE_AWAITED) return;
  owner = value;
  if (value == KS_CAPTURE_NONE || value == KS_CAPTURE_FRONTEND || value == KS_CAPTURE_AWAITED) {
    ++presentation;
    rebuilding = 0;
    KsRenderCapture_ResetSurfaces();
  }
  FollowOwner();
  ExportWriter();
}

void KsRenderCapture_Simulate(uint16_t ticks) {
  if (active) simulation_ticks += ticks;
}

// Surfaces that hold the abandoned view become stale, and Presented ignores them until they are
// reopened, cleared or overwritten by a copy. Surfaces whose view was already presented have
// opened_view 0 and are left alone.
void KsRenderCapture_CancelView(void) {
  KsRenderSnapshot_Clear(&pending);
  pending_open = pending_sealed = 0;
  for (KsCaptureSurface& surface : surfaces) {
    if (!surface.opened_view) continue;
    surface.opened_view = 0;
    surface.stale = 1;
  }
}

void KsRenderCapture_BeginView(int surface) {
  // Runs before the checks, so even a refused call ends the previous view. At most one view is
  // pending.
  KsRenderCapture_CancelView();
  if (!initialized || !active || !SurfaceIndex(surface)) return;
  KsRenderSnapshot_Clear(&pending);
  pending.presentation_serial = presentation;
  pending.mission_serial = mission;
  pending.world_serial = world;
  pending.edition_code = version;
  pending.classic_content = content;
  pending.capture_time_us = Ostrel_NowUs();
  KsCaptureSurface& record = surfaces[surface];
  record.opened_view = ++pending_serial;
  // Stays stale until SealView, so showing the surface half drawn changes nothing in the slot.
  record.stale = 1;
  pending_open = 1;
  // The 1998 picture may be hidden behind the modern one on the Direct3D
  // path; the DOS frame is always shown.
  record.classic_shown = version == 98 && OstrelDx5_IsClassicFlightRenderingSuppressed() ? 0 : 1;
}

void KsRenderCapture_CaptureWorld(void) {
  if (!pending_open || pending_sealed) return;
  pending.simulation_ticks = simulation_ticks;
  pending.timing_unlocked = KsFlightTiming_IsUnlocked() ? 1 : 0;
  pending.completed_movement_ticks = KsFlightTiming_CompletedMovementTicks();
  pending.animation_serial = KsFlightTiming_AnimationSerial();
  pending.animation_time = KsFlightTiming_AnimationTime();
  pending.reference_period = KsRenderCapture_ReferencePeriod(KsFlightTiming_ReferenceTicks());
  int camera_valid = KsRenderCamera_Capture(&pending.camera);
  KsRenderCamera_Appearance(&pending.appearance);
  int objects = KsRenderObjects_Capture(&pending);
  // Both captures have already run, so a bad camera does not skip the objects. A failure only
  // marks the view invalid; it can still be sealed and presented.
  pending.view_valid = camera_valid && objects;
  if (!KsRenderWorld_Capture(&pending) || !KsRenderSky_Capture(&pending)) pending.view_valid = 0;
}

KsRenderSnapshot* KsRenderCapture_Pending(void) { return pending_open && !pending_sealed ? &pending : nullptr; }
int KsRenderCapture_HasPendingView(void) { return pending_open; }

void KsRenderCapture_SealView(void) {
  if (!pending_open) return;
  // Checked before the view can reach the slot. An oversized view is cancelled, not cut down.
  if (pending.object_count > KS_RENDER_OBJECT_CAPACITY || pending.pose_count > KS_RENDER_POSE_CAPACITY ||
      pending.sky.streak_count > KS_RENDER_STREAK_CAPACITY) {
    Ostrel_RequestFatalError("Renderer Error", "Flight snapshot channel counts exceed their capacities.");
    KsRenderCapture_CancelView();
    return;
  }
  KsRenderAssets_Capture(&pending);
  pending_sealed = 1;
  // More than one surface can match, because CopySurface copies opened_view along with the rest of
  // the record.
  for (KsCaptureSurface& surface : surfaces)
    if (surface.opened_view == pending_serial) surface.stale = 0;
}

KsCaptureSurface* KsRenderCapture_Surface(int index) { return SurfaceIndex(index) ? &surfaces[index] : nullptr; }

void KsRenderCapture_SurfaceWrite(int index) {
  if (!initialized || !SurfaceIndex(index)) return;
  surfaces[index].hud_write_serial = ++write_serial;
}

// The zeroed record is neither stale nor tied to a view, so presenting this surface next empties
// the slot and puts the owner back to waiting. A fresh write serial is put back, so the clear
// itself shows up as a write.
void KsRenderCapture_ClearSurface(int index) {
  if (!SurfaceIndex(index)) return;
  KsHud_ClearSurface(index);
  ++write_serial;
  std::memset(&surfaces[index], 0, sizeof surfaces[index]);
  surfaces[index].hud_write_serial = write_serial;
}

void KsRenderCapture_CopySurface(int destination, int source, int copy) {
  if (!SurfaceIndex(destination)) return;
  if (copy && SurfaceIndex(source)) {
    KsHud_CopySurface(destination, source, 1);
    // The whole record goes along, so a pending or presented view can be shown from the
    // destination as well.
    surfaces[destination] = surfaces[source];
  } else {
    KsRenderCapture_ClearSurface(destination);
  }
}

// Lays the source's HUD over the destination but leaves the destination's view identity alone. The
// source's write serial is noted to tell which state of it was used.
void KsRenderCapture_ComposeHud(int destination, int source) {
  if (!SurfaceIndex(destination) || !SurfaceIndex(source)) return;
  KsHud_CopySurface(destination, source, 1);
  surfaces[destination].composite_source_serial = surfaces[source].hud_write_serial;
  if (initialized) surfaces[destination].hud_write_serial = ++write_serial;
}

void KsRenderCapture_CompleteHudComposite(int succeeded) {
  if (succeeded) KsRenderCapture_ComposeHud(2, 3);
  else KsRenderCapture_CancelView();
}

void KsRenderCapture_ClassicSuppressed(void) {
  if (version != 98 || !pending_open) return;
  // With classic_shown at 0, Presented records no completion for this view.
  for (KsCaptureSurface& surface : surfaces)
    if (surface.opened_view && surface.opened_view == pending_serial) surface.classic_shown = 0;
}

static bool SurfaceSuitsEdition(int surface) { return DosEdition() ? surface == 5 : surface >= 1 && surface <= 4; }

// Decides what the shown surface means for the writer slot. A sealed pending view moves in; a
// surface still holding the slot's own view keeps it; with anything else the slot is emptied and
// the owner waits again. A stale or unsuitable surface changes nothing.
void KsRenderCapture_Presented(int surface, int source_kind, int frame_changed, int swap) {
  KsRenderSnapshot* slot = KsRenderSnapshot_Writer();
  if (!slot || !active || owner == KS_CAPTURE_FRONTEND || !SurfaceIndex(surface) || !SurfaceSuitsEdition(surface))
    return;
  KsCaptureSurface& record = surfaces[surface];
  if (record.stale) return;
  if (record.opened_view) {
    if (!pending_sealed || record.opened_view != pending_serial) return;
    KsRenderSnapshot_CopyKeepingCompletion(slot, &pending);
    KsRenderSnapshot_Clear(&pending);
    slot->view_serial = ++view_serial;
    owner = KS_CAPTURE_PRESENTED;
    rebuilding = 0;
    pending_sealed = pending_open = 0;
    // From now on these surfaces are matched by their presented serials, and the next BeginView
    // will not mark them stale.
    for (KsCaptureSurface& each : surfaces) each.opened_view = 0;
    record.mission_serial = slot->mission_serial;
    record.world_serial = slot->world_serial;
    record.presented_view_serial = slot->view_serial;
    record.hud_revision = slot->hud_revision;
  } else if (slot->view_valid && record.mission_serial == mission && record.world_serial == world &&
             record.presented_view_serial != 0 && record.presented_view_serial == slot->view_serial) {
    owner = KS_CAPTURE_PRESENTED;
  } else {
    owner = (uint8_t)(KS_CAPTURE_AWAITED + rebuilding);
    KsRenderSnapshot_Clear(slot);
    slot->mission_serial = mission;
    slot->world_serial = world;
  }
  KsHud_Present(slot, surface, surface == 2 && frame_changed && swap);
  // Read again, because KsHud_Present is handed the slot and may change its revision.
  record.hud_revision = slot->hud_revision;
  // A valid view already brought its resource set from SealView; a slot without one still needs
  // it.
  if (!slot->view_valid) KsRenderAssets_Capture(slot);
  invalidated = 0;
  slot->presentation_serial = presentation;
  slot->capture_owner = owner;
  slot->edition_code = version;
  slot->classic_content = content;
  // Records the classic frame as completed. It follows the serial assignments above because it
  // copies them.
  if (frame_changed && record.classic_shown) {
    slot->completion_valid = 1;
    slot->completion_source = (uint8_t)source_kind;
    slot->completion_mission_serial = slot->mission_serial;
    slot->completion_world_serial = slot->world_serial;
    slot->completion_view_serial = slot->view_serial;
    slot->completion_hud_revision = slot->hud_revision;
    slot->completion_serial = ++completion_serial;
  }
  if (frame_changed && surface == 2) {
    // Follows the classic flip: surface 1 takes over what surface 2 showed, and a swap hands back
    // the old first surface. This comes last because record may refer to either of these entries.
    KsCaptureSurface former_first = surfaces[1];
    surfaces[1] = surfaces[2];
    if (swap) surfaces[2] = former_first;
  }
}

// Ties surface 2 to the view already in the slot, so the next Presented takes the branch that
// keeps that view and only renews the HUD. This needs a current replay view and no pending one.
void KsRenderCapture_BeginReplayOverlay(void) {
  KsRenderSnapshot* slot = KsRenderSnapshot_Writer();
  if (!slot || !slot->view_valid || !slot->camera.replay_view_mode || !initialized || !active || invalidated ||
      owner != KS_CAPTURE_PRESENTED || slot->mission_serial != mission || slot->world_serial != world ||
      pending_open || version != 98)
    return;
  KsCaptureSurface& record = surfaces[2];
  std::memset(&record, 0, sizeof record);
  record.mission_serial = slot->mission_serial;
  record.world_serial = slot->world_serial;
  record.presented_view_serial = slot->view_serial;
  record.hud_revision = slot->hud_revision;
  KsRenderCapture_ComposeHud(2, 3);
  slot->completion_valid = 0;
}

void KsRenderCapture_DosPalette(const uint32_t* colours) {
  KsRenderSnapshot* slot = KsRenderSnapshot_Writer();
  if (!colours || !slot || !active || !DosEdition() || owner == KS_CAPTURE_FRONTEND) return;
  std::memcpy(slot->dos_palette, colours, sizeof slot->dos_palette);
  // The slot receives the colours on every call, but the revision rises only when they differ or
  // when none have arrived in this mission.
  if (palette_revision == 0 || std::memcmp(colours, dos_palette, sizeof dos_palette) != 0) {
    std::memcpy(dos_palette, colours, sizeof dos_palette);
    ++palette_revision;
  }
  slot->dos_palette_revision = palette_revision;
}

int KsRenderCapture_IsCurrentWorld(const uint64_t* pair) {
  return initialized && active && !invalidated && owner == KS_CAPTURE_PRESENTED && pair && pair[0] == mission &&
         pair[1] == world;
}

// The world serial is not compared, which is what lets a snapshot from before ContinueFlight stay
// valid during a rebuild.
int KsRenderCapture_IsCurrentPresentation(const KsRenderSnapshot* slot) {
  return initialized && slot && active && slot->mission_serial == mission &&
         slot->presentation_serial == presentation &&
         (owner == KS_CAPTURE_PRESENTED || owner == KS_CAPTURE_AWAITED_REBUILDING);
}

// Brings a slot up to the current state. It keeps the captured view only if mission and world
// match and nothing was reset since the last presentation; otherwise it clears the slot and stamps
// the new serials.
void KsRenderCapture_Export(KsRenderSnapshot* slot) {
  if (!slot) return;
  if (slot->mission_serial == mission && slot->world_serial == world && owner != KS_CAPTURE_FRONTEND && active &&
      !invalidated) {
    slot->presentation_serial = presentation;
    slot->capture_owner = owner;
  } else {
    KsRenderSnapshot_Clear(slot);
    slot->presentation_serial = presentation;
    slot->mission_serial = mission;
    slot->world_serial = world;
    slot->capture_owner = owner;
  }
  slot->edition_code = active ? version : 0;
  slot->classic_content = active ? content : 0;
  // The definition changes hands: take the new reference first.
  uint64_t cockpit = active ? KsCockpitAssets_Loaded() : 0;
  // Old and new are often the same handle; releasing first could drop the last reference and let
  // the entry be collected.
  KsRenderAssets_Retain(cockpit);
  KsRenderAssets_Release(slot->cockpit);
  slot->cockpit = cockpit;
  KsHud_ExportDirect(slot);
  if (!active) return;
  if (owner == KS_CAPTURE_FRONTEND) {
    KsRenderAssets_ExportResident(slot);
    if (!slot->view_valid) return;
  }
  if (!slot->view_valid) KsRenderAssets_Capture(slot);
  if (!active) return;
  // Revision 0 means no palette has arrived in this mission, so there is nothing to hand on.
  if (DosEdition() && owner != KS_CAPTURE_FRONTEND && palette_revision) {
    std::memcpy(slot->dos_palette, dos_palette, sizeof dos_palette);
    slot->dos_palette_revision = palette_revision;
  }
}

uint8_t KsRenderCapture_Owner(void) { return owner; }
uint64_t KsRenderCapture_PresentationSerial(void) { return presentation; }
uint64_t KsRenderCapture_MissionSerial(void) { return mission; }
uint64_t KsRenderCapture_WorldSerial(void) { return world; }
