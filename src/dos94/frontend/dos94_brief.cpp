/*
 * Runs the DOS briefing room as one view. Dos94_Brief loads the mission's briefing into a runtime
 * record, builds the room's actors and inputs around it and hands the view over with kFinish,
 * which names the music close and the scene release. While the view runs, the page player advances
 * from the viewport's user function, and each of its steps goes through Apply, which asks for
 * repaints and narration that later callbacks carry out. Input update functions mostly leave
 * marks, and the user functions act on them afterwards. The callbacks share s_room and the
 * g_briefing globals, so the mission and its choice must be settled before the inputs are built.
 */
#include "dos94/frontend/dos94_brief.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "dos94/frontend/dos94_brieffile.h"
#include "dos94/frontend/dos94_briefmap.h"
#include "dos94/frontend/dos94_officer.h"
#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_widgets.h"
#include "game98/frontend/brief_room.h"
#include "game98/frontend/launch_roster.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

// Read row by row, five columns each: entries 0 to 4 are the upper row, 5 to 9 the lower. The
// outer columns (x 4 and 316, y 104) fall inside the two door inputs made in BuildInputs, so the
// keyboard reaches the doors too.
const int16_t g_dos94BriefFocusX[10] = {4, 118, 156, 200, 316, 4, 104, 156, 210, 316};
const int16_t g_dos94BriefFocusY[10] = {104, 157, 157, 157, 104, 104, 185, 185, 185, 104};
// Same first and last rows as the plain grid, with a row at y 171 put between them for the mission
// buttons. Its second and third columns share x 128, so a step between those two leaves the
// pointer where it is.
const int16_t g_dos94BriefChoiceFocusX[15] = {4, 118, 156, 200, 316, 4, 128, 128, 180, 316, 4, 104, 156, 210, 316};
const int16_t g_dos94BriefChoiceFocusY[15] = {104, 157, 157, 157, 104, 104, 171, 171, 171, 104,
                                              104, 185, 185, 185, 104};

namespace {

const char kCategory[] = "ks.frontend";
enum : int { kWidth = 320, kHeight = 200, kOfficerBytes = 6000 };
// Byte offsets into the pilot record, read through PilotBytes. A mission byte of 255 means that
// slot offers no mission.
enum : size_t { kPilotTourOperation = 643, kPilotMissionA = 647, kPilotMissionB = 648 };
enum : int16_t { kIdle = 0, kSelected = 1, kHovered = 2 };

// The room owns the runtime alone; the library, film, actor and input pointers are borrowed and
// are merely dropped in ReleaseScene. g_briefingRuntime points at the same runtime and must be
// cleared whenever it goes.
struct Room {
  std::unique_ptr<BriefRuntime> runtime;
  int scene;
  VarnelResFile* library;
  VarnelFilm* film;
  VarnelActor* panel;
  VarnelActor* doors[2];
  VarnelActor* viewport;
  Dos94BriefMapAssets assets;
  VarnelRect view;  // the viewport's rectangle
  VarnelInput* hint;
  VarnelInput* companion;
  uint8_t officer_pixels[kOfficerBytes];
  // 0 while officer_pixels holds a saved copy of the region, 1 once that copy has been put back on
  // the canvas.
  int16_t officer_restored;
  int16_t write_failed;  // the pilot file could not be written on the way to 122
};
Room s_room;

uint8_t* PilotBytes(void) { return reinterpret_cast<uint8_t*>(&g_briefingPilotRecord); }

// The pointer is tested because the briefing is loaded and rewound in Dos94_Brief before the
// viewport actor exists.
void RefreshViewport(void) {
  if (s_room.viewport) xactor_Refresh_Actor(s_room.viewport);
}

// What a run of the page player did: the viewport repaints after a text
// command, and a text in box 1 asks for its narration page.
void Apply(const Dos94BriefMapStep& step) {
  if (step.textChanged) RefreshViewport();
  // The page is just noted here; EndView compares it with the loaded page and does the loading.
  // When several steps in one frame ask for narration, the last request wins.
  if (step.narrationPage >= 0) g_briefingRequestedNarrationPage = step.narrationPage;
}

// Stops the narration and forgets which page it was.
void StopNarration(void) {
  // The request has to be -1 before the call below, or the call would still find a page asked for.
  g_briefingRequestedNarrationPage = -1;
  BriefRoom_LoadNarration();  // frees the playing one; none is asked for
}

// Callers must have a runtime already. Narration stops first so that the old mission's voice does
// not run on over the new briefing, and any page asked for afterwards, as by a rewind, is not
// wiped.
void ResetRuntime(void) {
  StopNarration();
  Dos94BriefMap_Defaults(s_room.runtime.get());
}

// Copies the officer's region between the canvas and the room's buffer.
void CopyOfficerRegion(bool to_buffer) {
  VarnelRect r = Dos94Officer_Region();
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  const int width = xcanvas_Get_Draw_Width(), height = xcanvas_Get_Draw_Height();
  // A region that leaves the canvas is not copied at all rather than cut. The buffer limit works
  // the same way: 75 by 80 is exactly 6000 bytes and passes, 76 by 80 is 6080 and is skipped.
  if (!canvas || r.left < 0 || r.top < 0 || r.right > width || r.bottom > height) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || w * h > kOfficerBytes) return;
  for (int y = 0; y < h; ++y) {
    // Canvas rows lie a full canvas width apart, while the buffer packs them w bytes apart. With w
    // 60, row 2 starts at byte 120 of the buffer.
    uint8_t* row = canvas + (size_t)(r.top + y) * width + r.left;
    if (to_buffer) std::memcpy(s_room.officer_pixels + y * w, row, (size_t)w);
    else std::memcpy(row, s_room.officer_pixels + y * w, (size_t)w);
  }
}

// Copies on a change of state alone: going to 0 saves the canvas into the buffer, going to 1
// writes the buffer back. A repeated call with the same value does nothing, so a saved picture is
// not overwritten before it has been restored.
void SetOfficerRestored(int16_t restored) {
  if (restored == s_room.officer_restored) return;
  CopyOfficerRegion(restored == 0);
  s_room.officer_restored = restored;
}

// The viewport paints only when refreshed: while the page plays, the map
// eases and its highlights and labels type out every frame, so it is
// refreshed every frame then.
void UserViewport(VarnelActor*, int32_t view_time) {
  if (!s_room.runtime) return;
  Apply(Dos94BriefMap_Advance(s_room.runtime.get(), view_time));
  if (s_room.runtime->playing) RefreshViewport();
}

void DrawViewport(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (!refresh || !s_room.runtime) return;
  Dos94BriefMap_DrawViewport(s_room.runtime.get(), &s_room.view, g_briefingSelectedIconPlusOne, xio_Mouse_X(),
                             &s_room.assets);
  xcanvas_Max_Drawing_Canvas_Clip();
  // Saved after the map is painted, so the buffer holds the fresh map under the officer's region.
  SetOfficerRestored(0);
}

void DrawOfficerRestore(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t) {
  xcanvas_Max_Drawing_Canvas_Clip();
  SetOfficerRestored(1);
}

// Doors: state 0 is open, the last state closed; a hover mark (user word
// 2) stands for one frame.
void UserDoor(VarnelActor* door, int32_t) {
  // With five frames the closed state is 4. A door under the pointer steps 4, 3, 2, 1, 0, one
  // state a frame, and steps back up once the mark stops coming. The opening sound plays when
  // leaving state 4 and the closing sound when leaving 0, so a door that turns back halfway is
  // silent.
  if (!door || door->frame_count <= 0) return;
  const int16_t closed = (int16_t)(door->frame_count - 1);
  if (door->user2) {
    if (door->state == closed) BriefRoom_HandleSoundAction(1);
    if (door->state > 0) xactor_Set_Actor_State(door, (int16_t)(door->state - 1), 0);
    // Used up here, so UpdateDoorInput has to set it again for the door to go on opening.
    door->user2 = 0;
  } else {
    if (door->state == 0) BriefRoom_HandleSoundAction(2);
    if (door->state < closed) xactor_Set_Actor_State(door, (int16_t)(door->state + 1), 0);
  }
  xactor_Refresh_Actor(door);
}

// The door inputs keep their state in word 1 (idle, selected, hovered).
int16_t UpdateDoorInput(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                        int16_t right, int16_t, int16_t) {
  // Key events are passed by. The id indexes s_room.doors, hence the range test.
  if (!input || key || input->id < 0 || input->id > 1) return 0;
  if (VarnelActor* door = s_room.doors[input->id]) door->user2 = 1;
  // Letting go of either button takes the door; a press alone counts as hovering.
  const bool released = left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED;
  input->word1 = released ? kSelected : kHovered;
  return 1;
}

// The hint and the playback panel occupy the same rectangle, so one is hidden before the other is
// shown. The panel picture is refreshed at the end so that the words or buttons of the hidden one
// are painted over.
void ShowHint(int door, bool shown) {
  if (!s_room.hint || !s_room.companion) return;
  if (shown) {
    xinpattr_Hide_Input(s_room.companion);
    s_room.hint->word1 = (int16_t)door;
    xinpattr_Show_Input(s_room.hint);
    xinpattr_Refresh_Input(s_room.hint);
  } else {
    xinpattr_Hide_Input(s_room.hint);
    xinpattr_Show_Input(s_room.companion);
    xinpattr_Refresh_Input(s_room.companion);
  }
  if (s_room.panel) xactor_Refresh_Actor(s_room.panel);
}

// Acts on the mark left by UpdateDoorInput and sets it back to idle, so an idle mark on a later
// run means the pointer has left the door.
void UserDoorInput(VarnelInput* input, int32_t) {
  if (!input) return;
  if (input->word1 == kSelected) {
    input->word1 = kIdle;
    // A refused door leaves the room running with a new hint text, so the hint is drawn again.
    if (!Dos94Brief_TakeDoor(input->id) && s_room.hint) xinpattr_Refresh_Input(s_room.hint);
  } else if (input->word1 == kHovered) {
    // The panel being visible means no hint is up yet; without this test the hint would be rebuilt
    // on each frame of hovering.
    if (s_room.companion && xinpattr_Is_Input_Visible(s_room.companion)) ShowHint(input->id, true);
    // The hint goes down only for the door it belongs to. While the pointer is on door 0 the
    // hint's word 1 is 0, so the idle input of door 1 leaves it alone.
    input->word1 = kIdle;
  } else if (s_room.hint && xinpattr_Is_Input_Visible(s_room.hint) && s_room.hint->word1 == input->id) {
    ShowHint(input->id, false);
  }
}

void DrawHint(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!input || !aligned || !refresh) return;
  // In the hint, word 1 is a door number, not one of the idle, selected and hovered marks that the
  // door inputs keep there.
  Dos94Screen_PrintCenteredShadowed(Dos94Brief_HintText(input->word1), aligned, 0, 15);
}

void UserButton(VarnelInput* button, int32_t) {
  if (button && xinpattr_Get_Input_Selected(button)) Dos94Brief_HandlePlayback(button->id);
}

void DrawButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped, int16_t refresh) {
  if (!button || !aligned || !refresh) return;
  if (button->id <= 1) {
    Dos94Widgets_DrawArrowButton(button, aligned, clipped, refresh);
    return;
  }
  const int16_t pressed = xbtnpush_Get_Button(button)->armed;
  // May be null, in which case neither Stop nor Play is lit.
  const BriefRuntime* r = s_room.runtime.get();
  // The button of the state the room is in (Stop while stopped, Play while
  // playing, the chosen mission) shows its label lit.
  const bool lit = !pressed && r &&
                   ((button->id == 3 && !r->playing) || (button->id == 4 && r->playing) ||
                    (button->id >= 5 && g_briefingMissionChoice == button->id - 5));
  xpaint_Frame_Clipped_Rect(aligned, 16);
  VarnelRect inner = *aligned;
  xrect_Inset_Rect(&inner, 1, 1);
  if (button->id >= 5) xpaint_Paint_Clipped_Bevel(&inner, 51, 49, 50, pressed);
  else xstyle_Style_Paint_Border(&inner, pressed);
  const char* label = xbtnpush_Get_Button_Label(button);
  // A lit label is never a pressed one, since lit requires the button not to be armed.
  if (lit) xfont_Print_Centered_Text(label ? label : "", &inner, 0, 14);
  else xstyle_Style_Small_Button_Text(label ? label : "", &inner, pressed);
}

// The page label seeks on a press.
int16_t UpdatePageLabel(VarnelInput*, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left, int16_t right,
                        int16_t, int16_t) {
  if (key || !(left == VARNEL_BUTTON_PRESSED || right == VARNEL_BUTTON_PRESSED) || !s_room.runtime) return 0;
  Apply(Dos94BriefMap_Seek(s_room.runtime.get()));
  // Apply repaints just for a text change, so this also covers a seek that altered nothing but the
  // map.
  RefreshViewport();
  return 1;
}

void DrawPageLabel(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!aligned || !refresh || !s_room.runtime) return;
  xstyle_Style_Paint_TextField(aligned);
  char text[32];
  // Pages count from 0 inside: currentPage 0 of 3 shows as "Page 1 of 3".
  std::snprintf(text, sizeof text, "Page %d of %d", s_room.runtime->currentPage + 1, s_room.runtime->pageCount);
  xfont_Print_Centered_Text(text, aligned, 0, 15);
}

// While the page is stopped, the pointer over the map picks the nearest
// craft.
int16_t UpdateMap(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, uint16_t key, int16_t, int16_t, int16_t x,
                  int16_t y) {
  BriefRuntime* r = s_room.runtime.get();
  // Nothing is picked during play, which is why the Play button clears the selection itself.
  if (key || !r || r->playing || !aligned) return 0;
  // Stored as icon plus one, so that 0 can mean no craft: icon 3 is kept as 4.
  int16_t picked = 0;
  if (r->mapAreaShown) {
    VarnelRect map = r->mapArea;
    // The map area is measured from the viewport's corner and the search works in screen
    // coordinates. In scene 111 the viewport starts at 73, 4, so a map area starting at 10, 10 is
    // searched from 83, 14.
    xrect_Offset_Rect(&map, s_room.view.left, s_room.view.top);
    int icon = -1;
    if (BriefPlayer_FindShipOnScreen(r, &map, aligned->left + x, aligned->top + y, &icon)) picked = (int16_t)(icon + 1);
  }
  // A repaint is asked for when the pick changes, not on each movement of the pointer.
  if (picked != g_briefingSelectedIconPlusOne) {
    g_briefingSelectedIconPlusOne = picked;
    RefreshViewport();
  }
  return 0;
}

void EndView(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  if (g_briefingHasMissionChoice)
    Dos94Screen_FocusByKey(&g_briefingFocusIndex, g_dos94BriefChoiceFocusX, g_dos94BriefChoiceFocusY, 3, 5);
  else
    Dos94Screen_FocusByKey(&g_briefingFocusIndex, g_dos94BriefFocusX, g_dos94BriefFocusY, 2, 5);
  BriefRoom_HandleSoundAction(6);
  // Until the film stands on its last frame the viewport is asked to repaint: with a length of 20,
  // frame 18 still asks and frame 19 does not.
  if (s_room.film && s_room.film->current_frame + 1 < s_room.film->length) RefreshViewport();
  if (g_briefingRequestedNarrationPage != g_briefingLoadedNarrationPage) BriefRoom_LoadNarration();
}

// Runs both on entry, to drop what an earlier visit left, and at the room's end; the argument is
// not used, so null will do. The global is cleared before the runtime is freed, so it never points
// at freed memory.
void ReleaseScene(KsViewContinuation*) {
  StopNarration();
  Dos94Officer_Destroy();
  g_briefingRuntime = nullptr;
  s_room.runtime.reset();
  s_room.library = nullptr;  // closed by the continuation
  s_room.film = nullptr;
  s_room.panel = s_room.viewport = nullptr;
  s_room.doors[0] = s_room.doors[1] = nullptr;
  s_room.assets = Dos94BriefMapAssets{};
  s_room.hint = s_room.companion = nullptr;
  s_room.write_failed = 0;
}

const KsFilmFinish kFinish = Dos94Screen_RoomFinish(Dos94Brief_CloseMusic, KS_SFX_RESET, ReleaseScene);

// Gives null when the library is null, so a picture that has no library simply stays unset in the
// assets.
VarnelActor* Picture(VarnelResFile* library, const char* name, const VarnelRect* canvas, bool anim) {
  if (!library) return nullptr;
  VarnelActor* actor = anim ? xactanim_Res_Anim_Actor(library, name, canvas, 0, 0, 0)
                            : xactdelt_Res_Delta_Actor(library, name, canvas, 0, 0, 0);
  // Painted by the viewport, never by the film itself.
  if (actor) xactor_Set_Actor_Time(actor, 0, 0);
  return actor;
}

void LoadMapPictures(const VarnelRect* canvas, ShellContext* shell) {
  static const char* const kStrips[3] = {"iconsgrn", "iconsred", "iconsblue"};
  // With the fourth tour present its library supplies the icon strips and the extra radar picture.
  // If it does not open, the strips come from the room's own library and bradar keeps the null set
  // in ReleaseScene.
  VarnelResFile* expansion = shipext_IsTourAvailable(4) ? xres_Open_Resource("dorvan.vrf") : nullptr;
  VarnelResFile* strips = expansion ? expansion : s_room.library;
  for (int g = 0; g < 3; ++g) s_room.assets.base.icons[g] = Picture(strips, kStrips[g], canvas, true);
  if (expansion) {
    s_room.assets.bradar = Picture(expansion, "bradar", canvas, false);
    xres_Close_Resource(expansion);
  }
  s_room.assets.base.radar = Picture(s_room.library, "radar", canvas, true);
  s_room.assets.base.stars = Picture(shell ? shell->library : nullptr, "stars-4", canvas, false);
  s_room.assets.base.sound_effects_on = ShellPreferences_GetSfxEnabled();
  s_room.assets.base.play_effect = soundext_Play_SFX;
}

// The right door has no artwork of its own: it takes the left door's data under another name and
// is flipped. If its actor cannot be allocated, the left door still works alone; without the left
// picture neither door is drawn, though their inputs still lead out.
void LoadDoors(const VarnelRect* canvas) {
  VarnelActor* left = s_room.library ? xactanim_Res_Anim_Actor(s_room.library, "ldoor", canvas, 0, 0, 40) : nullptr;
  if (!left) return;
  VarnelActor* right = xactanim_Alloc_Anim_Actor(0, canvas, 301, 0, 40);
  if (right) {
    xactor_Copy_Actor_Data(right, left);
    xactor_Set_Actor_Name(right, VARNEL_ACTOR_ANIM, "rdoor");
    xactor_Set_Actor_Flip(right, 1, 0);
  }
  s_room.doors[0] = left;
  s_room.doors[1] = right;
  for (int d = 0; d < 2; ++d) {
    VarnelActor* door = s_room.doors[d];
    if (!door) continue;
    door->user_function = UserDoor;
    door->tag = (int16_t)d;
    // Doors start closed, in their last state: 4 for five frames.
    xactor_Set_Actor_State(door, (int16_t)(door->frame_count > 0 ? door->frame_count - 1 : 0), 0);
    xactor_Non_Refreshable_Actor(door);
  }
}

VarnelInput* Child(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  return Dos94Screen_Input(parent, left, top, right, bottom);
}

// Needs s_room.view, s_room.scene and g_briefingHasMissionChoice to be set. The last decides here,
// once, whether the mission buttons exist.
void BuildInputs(void) {
  VarnelInput* world = Dos94Screen_Input(nullptr, 0, 0, kWidth, kHeight);
  if (!world) return;
  const VarnelRect& v = s_room.view;
  if (VarnelInput* map = Child(world, v.left, v.top, v.right, v.bottom)) {
    map->mouse_mode = VARNEL_MOUSE_HOVER;
    map->update_function = UpdateMap;
  }
  for (int16_t d = 0; d < 2; ++d) {
    VarnelInput* door = d == 0 ? Child(world, 0, 24, 20, 146) : Child(world, 300, 24, 320, 146);
    if (!door) continue;
    door->id = d;
    door->mouse_mode = VARNEL_MOUSE_HOVER;
    door->update_function = UpdateDoorInput;
    door->user_function = UserDoorInput;
  }
  const int16_t left = s_room.scene == 111 ? 97 : 92;
  // Kept hidden until a door is hovered; the playback panel made next covers the same area.
  if ((s_room.hint = Child(world, left, 150, (int16_t)(left + 131), 196))) {
    s_room.hint->draw_function = DrawHint;
    xinpattr_Hide_Input(s_room.hint);
  }
  VarnelInput* panel = s_room.companion = Child(world, left, 150, (int16_t)(left + 131), 196);
  if (!panel) return;
  Dos94Widgets_Button(panel, 4, 0, 42, 14, 0, 0, "Rewind", 2, UserButton, DrawButton);
  Dos94Widgets_Button(panel, 0, 0, 38, 14, 1, 0, "Stop", 3, UserButton, DrawButton);
  Dos94Widgets_Button(panel, 4, 0, 42, 14, 2, 0, "Play", 4, UserButton, DrawButton);
  if (g_briefingHasMissionChoice) {
    Dos94Widgets_Button(panel, 4, 15, 62, 29, 0, 0, "Mission A", 5, UserButton, DrawButton);
    Dos94Widgets_Button(panel, 4, 15, 62, 29, 2, 0, "Mission B", 6, UserButton, DrawButton);
  }
  Dos94Widgets_Button(panel, 5, 0, 21, 16, 0, 2, nullptr, 0, UserButton, DrawButton);
  Dos94Widgets_Button(panel, 5, 0, 21, 16, 2, 2, nullptr, 1, UserButton, DrawButton);
  if (VarnelInput* label = Child(panel, 23, 1, 108, 15)) {
    xinpattr_Set_Input_Allign(label, 0, 2);
    label->mouse_mode = VARNEL_MOUSE_PRESS;
    label->update_function = UpdatePageLabel;
    label->draw_function = DrawPageLabel;
  }
}

// Takes the pointer by reference and clears it, so the shared music state keeps no freed sound and
// a second call does nothing. The keep mark is taken off before the sound is freed.
void FreeMusic(VarnelSound*& music) {
  if (!music) return;
  xsound_Clear_Sound_Keep(music);
  xsound_Free_Playing_Sound(music, 1);
  music = nullptr;
}

}  // namespace

BriefRuntime* Dos94Brief_Runtime(void) { return s_room.runtime.get(); }
VarnelRect Dos94Brief_Viewport(void) { return s_room.view; }

int Dos94Brief_LoadBriefingFile(void) {
  BriefRuntime* r = s_room.runtime.get();
  if (!r) return 0;
  const int read = Dos94BriefFile_Load(g_shellMissionName, r);
  if (!read) Ostrel_LogInfo(kCategory, "Briefing: no briefing for \"%s\"; the empty map is shown", g_shellMissionName);
  // Done even when nothing was read: the defaults set by ResetRuntime then supply the layout, so
  // callers must reset before loading.
  BriefPlayer_InflightApplyLayout(r, r->pageLayout[r->currentPage]);
  return read;
}

void Dos94Brief_LoadMissionChoice(int choice, int reload) {
  if (!s_room.runtime) return;
  (void)reload;  // the runtime's texts live in the record: both ways clear them
  // Anything other than 1 counts as the first mission.
  g_briefingMissionChoice = (int16_t)(choice == 1 ? 1 : 0);
  // The naming must come before the load, because Dos94Brief_LoadBriefingFile looks the file up by
  // g_shellMissionName.
  BriefRoom_NameTourMission(LaunchRoster_CommitMissionChoice());
  ResetRuntime();
  Dos94Brief_LoadBriefingFile();
  Apply(Dos94BriefMap_RewindPage(s_room.runtime.get(), s_room.runtime->currentPage));
}

// Ids are those given to the buttons in BuildInputs; any other id is ignored.
void Dos94Brief_HandlePlayback(int id) {
  BriefRuntime* r = s_room.runtime.get();
  if (!r) return;
  switch (id) {
    case 0:
    case 1:
      if (r->pageCount < 2) return;
      // On page 0 the previous button passes -1, so keeping the page in range is left to the page
      // player.
      Apply(Dos94BriefMap_SelectPage(r, r->currentPage + (id == 0 ? -1 : 1)));
      Apply(Dos94BriefMap_RewindPage(r, r->currentPage));
      xinput_Refresh_System_Inputs();
      g_briefingSelectedIconPlusOne = 0;
      RefreshViewport();
      return;
    case 2: Apply(Dos94BriefMap_RewindPage(r, r->currentPage)); RefreshViewport(); return;
    case 3:
      xinput_Refresh_System_Inputs();
      // Clearing the flag ends the steady repaints in UserViewport and lets UpdateMap pick craft
      // again. The narration is not touched here.
      r->playing = 0;
      return;
    case 4:
      xinput_Refresh_System_Inputs();
      r->playing = 1;
      g_briefingSelectedIconPlusOne = 0;
      RefreshViewport();
      return;
    case 5:
    case 6:
      // Pressing the mission already chosen is ignored; otherwise its briefing would be reloaded
      // and start over.
      if (!g_briefingHasMissionChoice || g_briefingMissionChoice == id - 5) return;
      Dos94Brief_LoadMissionChoice(id - 5, 1);
      xinput_Refresh_System_Inputs();
      RefreshViewport();
      return;
    default: return;
  }
}

int16_t Dos94Brief_DoorExit(int scene, int door) { return BriefRoom_DoorExit(scene, door); }

// The exit code is set last, so a failed write returns 0 with no exit set and the room carries on.
int Dos94Brief_TakeDoor(int door) {
  const int16_t exit = Dos94Brief_DoorExit(s_room.scene, door);
  if (exit == BRIEF_EXIT_CONCOURSE) shipext_ResetMissionSelections();
  if (exit == BRIEF_EXIT_TOUR_LAUNCH) {
    // Committed before the write, so that the record on disk carries the chosen mission.
    LaunchRoster_CommitMissionChoice();
    // The pilot selection flies the mission the pilot file names: without
    // the file written it would fly the wrong one, so the room stays, its
    // hint says so and a box names the file and why.
    char why[1400] = "";
    if (!LaunchRoster_WritePilotRecord(why, sizeof why)) {
      s_room.write_failed = 1;
      Ostrel_LogError(kCategory, "Briefing: the pilot file could not be written; the mission does not start");
      PilotFile_ShowSaveRefusal(g_RegisterShellPilot.name, why, "The mission does not start.", "the briefing room");
      // The hint now says why: its panel is drawn again under it, as when
      // the hint shows. (A refresh of the whole view painted the room's
      // inputs over the panel and left the hint's words on the bare room;
      // the box, a window of its own, leaves nothing in the picture.)
      if (s_room.panel) xactor_Refresh_Actor(s_room.panel);
      return 0;
    }
  }
  xerror_Set_Varnel_Exit(exit);
  return 1;
}

const char* Dos94Brief_HintText(int door) {
  if (door == 1 && s_room.write_failed) return "Pilot file not saved";
  return door == 1 ? "Enter Mission" : "Abort Mission";
}

// Works out the flags without touching any sound. Leaving for the tour launch with a mission piece
// gives 4 and 2, so 6; going back to the concourse with one gives 1 and 8, so 9, and without one
// just 1.
int Dos94Brief_MusicPlan(int exit, int has_mission, int mission_music, int mission_once, int patrol_once) {
  const int release = has_mission ? DOS94_BRIEF_MISSION_RELEASE : 0;
  switch (exit) {
    case BRIEF_EXIT_COMBAT_ROOM:
      // The "mission" piece still handing over to a patrol piece that has
      // not started: both play on into the combat room.
      if (has_mission && mission_music && mission_once && !patrol_once) return 0;
      return DOS94_BRIEF_PATROL_FADE | release;
    case BRIEF_EXIT_CONCOURSE: return DOS94_BRIEF_PATROL_FADE | release;
    case BRIEF_EXIT_COMBAT_LAUNCH: return has_mission && mission_music ? DOS94_BRIEF_MISSION_FADE : 0;
    case BRIEF_EXIT_TOUR_LAUNCH:
      return (has_mission ? DOS94_BRIEF_MISSION_FADE : 0) | DOS94_BRIEF_PATROL_FADE_SHORT;
    default: return release;
  }
}

void Dos94Brief_CloseMusic(void) {
  // With music switched off the shared music state is left as it is.
  if (!ShellPreferences_GetMusicEnabled()) return;
  soundext_ClearTriggers();
  BriefMusicState& m = g_briefMusicState;
  // In the state, second is the mission piece and main the patrol piece. A piece counts as playing
  // once when exactly one instance of its resource is found; a missing piece counts as not
  // playing.
  const int plan = Dos94Brief_MusicPlan(xerror_Get_Varnel_Exit(), m.second != nullptr, m.second_is_mission,
                                        m.second && soundext_Count_Resource_Instances(m.second) == 1,
                                        m.main && soundext_Count_Resource_Instances(m.main) == 1);
  if (m.main && (plan & (DOS94_BRIEF_PATROL_FADE | DOS94_BRIEF_PATROL_FADE_SHORT))) {
    if (plan & DOS94_BRIEF_PATROL_FADE) soundext_SetPriority(m.main, 0);
    // A plan with the long patrol fade takes 300, one with just the short fade takes 200 and
    // leaves the priority alone.
    soundext_FadeVolume(m.main, 0, (plan & DOS94_BRIEF_PATROL_FADE) ? 300 : 200);
  }
  if (m.second && (plan & DOS94_BRIEF_MISSION_FADE)) soundext_FadeVolume(m.second, 0, 300);
  if (plan & DOS94_BRIEF_MISSION_RELEASE) FreeMusic(m.second);
  // The room's steering of the pieces ends with the room.
  if (m.main) xsound_Set_Sound_User_Function(m.main, nullptr);
}

int16_t Dos94_Brief(ShellContext* shell) {
  // Starts from an empty room, so the early returns below leave no stale pointers behind.
  ReleaseScene(nullptr);
  s_room.scene = shellext_Get_Cur_Scene();
  // Without its library the room has neither picture nor doors: the scene
  // dispatcher shows the box naming it and goes to the room's safe screen.
  VarnelResFile* library = Dos94Screen_OpenLibrary("brief.vrf");
  if (!library) return 0;
  // The tour's mission is named from the mission library: without it the
  // launch would fly no mission, so the room does not open either.
  ShellLibraryFailure failure = {};
  if (s_room.scene == 112 && !BriefRoom_TourMissionsOpen(&failure)) {
    Dos94Screen_KeepLibraryFailure(failure.path, failure.problem);
    // The library is not yet in s_room and no continuation holds it, so it is closed here by hand.
    xres_Close_Resource(library);
    return 0;
  }
  BriefRoom_ResetSharedState();
  s_room.runtime.reset(new BriefRuntime);
  // Clearing by bytes requires BriefRuntime to remain a plain record, without members that have
  // constructors.
  std::memset(s_room.runtime.get(), 0, sizeof(BriefRuntime));
  g_briefingRuntime = s_room.runtime.get();
  s_room.viewport = nullptr;
  // A failed read is logged and the room still opens with the record as it stands.
  if (!LaunchRoster_LoadPilotRecord(nullptr, 0))
    Ostrel_LogWarn(kCategory, "Briefing: the pilot file could not be read");
  if (s_room.scene == 112) {
    Dos94Brief_LoadMissionChoice(0, 0);
    // Both slots must hold a mission for a choice: bytes 12 and 255 give none. Tested after the
    // first mission has been loaded and before BuildInputs.
    g_briefingHasMissionChoice = PilotBytes()[kPilotMissionA] != 255 && PilotBytes()[kPilotMissionB] != 255;
    shipext_Set_Last_Briefed_Tour_Operation(PilotBytes()[kPilotTourOperation]);
  } else {
    ResetRuntime();
    Dos94Brief_LoadBriefingFile();
    Apply(Dos94BriefMap_RewindPage(s_room.runtime.get(), s_room.runtime->currentPage));
    g_briefingHasMissionChoice = 0;
  }

  s_room.library = library;
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, kWidth, kHeight);
  const bool combat = s_room.scene == 111;
  if (s_room.library) {
    s_room.film = xfilm_Res_Film(s_room.library, combat ? "cbrief_f" : "brief_f", &canvas, 0, 0, 0);
    if (s_room.film && shell && shell->palette) xfilm_Set_Film_Def_Palette(s_room.film, shell->palette);
  }
  xactor_Non_Refreshable_Actor(xactor_Find_Actor(VARNEL_ACTOR_DELT, combat ? "brief-2" : "brief"));
  s_room.panel = xactor_Find_Actor(VARNEL_ACTOR_DELT, "panel");
  xactor_Non_Refreshable_Actor(s_room.panel);
  LoadDoors(&canvas);
  LoadMapPictures(&canvas, shell);

  // Nothing has been saved yet, so the first restore must find the state at 1 and leave the canvas
  // alone instead of copying a buffer that was never filled.
  s_room.officer_restored = 1;
  Dos94Officer_Create(s_room.library, &canvas, s_room.scene);
  const int16_t left = combat ? 73 : 35;
  // The viewport is 212 by 138: from x 73 to 285 in scene 111, from 35 to 247 in the others.
  xrect_Set_Rect(&s_room.view, left, 4, (int16_t)(left + 212), 142);
  if ((s_room.viewport = xactcust_Alloc_Custom_Actor(0, &s_room.view, 0, 0, 90))) {
    s_room.viewport->user_function = UserViewport;
    s_room.viewport->draw_function = DrawViewport;
    xactor_Non_Refreshable_Actor(s_room.viewport);
  }
  if (VarnelActor* restore = xactcust_Alloc_Custom_Actor(0, &s_room.view, 0, 0, 200))
    restore->draw_function = DrawOfficerRestore;
  BuildInputs();
  xio_Set_Key_Buttons();
  xview_Set_View_Update_Function(EndView);
  const int16_t pushed = KsViewContinuation_RunView(&kFinish, s_room.library, nullptr, 0);
  // Music and interface sounds are loaded once the view has been accepted, so a failed start opens
  // none.
  if (!pushed) return 0;
  BriefRoom_OpenMusic(s_room.library, s_room.film);
  BriefRoom_LoadUiSounds();
  return pushed;
}
