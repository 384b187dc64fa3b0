/*
 * Plays the ceremony films on a 640x480 canvas. The film callback gives each object a role by its
 * user1 value: drawn once into canvas and backdrop, tracked for redraw, used as the scroll actor,
 * or used as a sound cue. While the scroll actor travels, the background actor shifts the canvas
 * by the same distance and fills the uncovered rows from the backdrop. The closing actor then
 * chooses how much of the canvas the view shows. The scroll state is global, so it is reset before
 * a film is loaded.
 */
#include "game98/films/awards640.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_awards640Film;
VarnelHandle g_awards640BackgroundHandle;
VarnelActor* g_awards640BackgroundActor;
VarnelActor* g_awards640CloseActor;
VarnelActor* g_awards640ScrollActor;
VarnelRect g_awards640DirtyRect;
int16_t g_awards640PreviousScrollY;
int16_t g_awards640FullRefreshCountdown;
VarnelSound* g_awards640Music;
VarnelFilm* g_awards640MusicFilm;
VarnelSound* g_awards640Speech;
const char* g_awards640CongratulationsText = "";
const KsFilmFinish g_awards640Finish = {Awards640_CloseMusic, nullptr, 0, KS_SFX_RECHECK, KS_VIEW_RESET, 0, -1, 0, -1,
                                        0, {&g_awards640BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

int Scene(void) { return shellext_Get_Cur_Scene(); }

const char* FilmName(int scene) {
  switch (scene) {
    case 241: return "award2_f";
    case 242: return "award3_f";
    case 245: return "medal1_f";
    case 246: return "medal2_f";
    case 247: return "medal3_f";
    default: return "award1_f";
  }
}

bool Medals(int scene) { return scene >= 245 && scene <= 247; }

// Where the off-screen part of a scene's picture lies: below the screen in
// the first award scene, above it in the last ones.
int16_t BackdropOffset(int scene) {
  // In scene 240 a row at y 500 lies below the screen and is kept at backdrop row 20; in scene 242
  // a row at y -100 is kept at row 380.
  if (scene == 240) return -480;
  if (scene == 242 || scene == 247) return 480;
  return 0;
}

bool ScrollActorMoving(const VarnelActor* a) {
  // Fractional speeds count too, so a pan slower than one pixel a frame is still treated as
  // moving.
  return a->speed_x || a->speed_y || a->speed_x_fraction || a->speed_y_fraction;
}

}  // namespace

// Indexes up to 1, negative ones included, give frame 2. Indexes 2 to 6 become 4 to 8, so 5 gives
// 7, and 7, 8 and 9 take the frames left over: 0, 3 and 1. Above 9 the result is -1.
int16_t Awards640_MedalState(int16_t medal_index) {
  if (medal_index <= 1) return 2;
  if (medal_index <= 6) return (int16_t)(medal_index + 2);
  if (medal_index == 7) return 0;
  if (medal_index == 8) return 3;
  if (medal_index == 9) return 1;
  return -1;
}

void Awards640_Play(ShellContext*) {
  const int scene = Scene();
  VarnelResFile* library = xres_Open_Resource("awards64.vrf");
  const char* text = g_awards640CongratulationsText;
  // The x passed is 320 less half the text's width, which centres it: a text 200 pixels wide
  // starts at 220.
  if (scene == 240 && text && *text)
    xfade_AddTimedText(text, 4, 50, 3, (int16_t)(320 - xfont_Get_String_Width_0(3, text) / 2), 8, 14);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  g_awards640FullRefreshCountdown = 0;
  g_awards640PreviousScrollY = 0;
  g_awards640BackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  // Cleared before the film is loaded, because the film callback sets it and a film without a
  // scroll actor must not inherit the pointer of an earlier one.
  g_awards640ScrollActor = nullptr;
  g_awards640Film = Cutscene_LoadFilm(library, FilmName(scene), Awards640_film_Callback);
  g_awards640BackgroundActor = Cutscene_AddCustomActor(200, nullptr, Awards640_draw_Background);
  g_awards640CloseActor = Cutscene_AddCustomActor(-200, Awards640_user_Close, KsCutscene_DrawCloseOnRefresh);
  xrect_Clear_Rect(&g_awards640DirtyRect);
  xview_Set_View_Update_Function(Awards640_end_View);
  if (ShellPreferences_GetMusicEnabled()) Awards640_OpenMusic(library, g_awards640Film);
  Awards640_OpenSounds();
  KsAwards640_RunView(library);
}

void Awards640_end_View(int32_t) {
  const ShellScene after = shipext_Get_Post_Award_Scene();
  ShellScene next = after;
  switch (Scene()) {
    case 240: next = 241; break;
    case 241: next = 242; break;
    case 245: next = 246; break;
    case 246: next = 247; break;
    default: break;
  }
  Cutscene_ExitRule(g_awards640Film, next, after, 0);
}

int16_t Awards640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  switch (actor->user1) {
    case 10:
      actor->user_function = Awards640_user_Actor;
      break;
    case 15:
      g_awards640ScrollActor = actor;
      break;
    case 20: {
      // The medal's frame has to be chosen before the call below, which draws the actor at once.
      if (actor->user2 == 5) {
        const int16_t state = Awards640_MedalState(shipext_Get_Pending_Medal_Index());
        if (state >= 0) actor->state = state;
      }
      Awards640_ActorToScreenAndBackground(actor);
      return 1;
    }
    case 50:
      actor->user_function = Awards640_user_Sound;
      break;
    default:
      break;
  }
  return 0;
}

int16_t Awards640_ActorToScreenAndBackground(VarnelActor* actor) {
  if (!actor || !actor->draw_function) return 0;
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  // The actor is drawn twice: at its own place on the canvas, then shifted by the scene's offset
  // into the backdrop. Its y is put back afterwards, since the shift is meant for the backdrop
  // copy alone.
  actor->draw_function(actor, &bounds, &bounds, actor->x, actor->y, 1);
  const int16_t offset = BackdropOffset(Scene());
  const int16_t y = actor->y;
  actor->y = (int16_t)(y + offset);
  const int16_t drawn = Cutscene_ActorToBackground(actor, g_awards640BackgroundHandle, 640, 480);
  actor->y = y;
  return drawn;
}

void Awards640_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                               int16_t refresh) {
  VarnelActor* scroll = g_awards640ScrollActor;
  if (!refresh || !scroll) return;
  if (scroll->y == g_awards640PreviousScrollY && scroll->user2 == 0) return;
  const int16_t previous = g_awards640PreviousScrollY;
  const int16_t delta = (int16_t)(scroll->y - previous);
  const bool first = Scene() == 240;
  VarnelRect moved;
  // The rows of the first picture still on screen are moved, and the backdrop is joined to their
  // edge. In scene 240, going from -100 to -104, rows 0 to 379 shift up by 4 and the backdrop
  // starts at row 376. In the other scenes, going from 100 to 104, the rows from 100 shift down
  // and the backdrop starts at -376, so its last row is 103.
  xrect_Set_Rect(&moved, 0, first ? 0 : previous, 640, first ? (int16_t)(previous + 480) : 480);
  Cutscene_ScrollCanvas(&moved, 0, delta, 480);
  VarnelRect whole;
  xrect_Set_Rect(&whole, 0, 0, 640, 480);
  Cutscene_RestoreBackdrop(g_awards640BackgroundHandle, 640, 480, &whole, 0,
                           (int16_t)(previous + delta + (first ? 480 : -480)));
  g_awards640PreviousScrollY = scroll->y;
}

void Awards640_user_Actor(VarnelActor* actor, int32_t) {
  const CutsceneDirty dirty = {&g_awards640DirtyRect, nullptr};
  Cutscene_AccumulateDirty(dirty, actor);
}

// While the scroll actor moves every frame is redrawn whole, and so is the
// first frame after it stops; a film without one redraws what moved.
void Awards640_user_Close(VarnelActor* actor, int32_t) {
  VarnelRect rect, canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  const VarnelActor* scroll = g_awards640ScrollActor;
  bool whole = false;
  if (Cutscene_FilmEnded(g_awards640Film)) {
    if (actor) actor->user1 = 1;
    rect = canvas;
  } else {
    if (actor) actor->user1 = 0;
    if (scroll && ScrollActorMoving(scroll)) {
      // The value 2 covers this frame and one more. It drops to 1 below, the first still frame
      // redraws whole and takes it to 0, and after that the dirty rectangle is used again unless
      // user2 is set.
      g_awards640FullRefreshCountdown = 2;
      whole = true;
    } else if (scroll && (g_awards640FullRefreshCountdown || scroll->user2)) {
      whole = true;
    }
    rect = g_awards640DirtyRect;
    if (whole) {
      rect = canvas;
      if (g_awards640FullRefreshCountdown) --g_awards640FullRefreshCountdown;
    } else if (!xrect_Empty_Rect(&rect)) {
      xrect_Clip_Rect(&rect, &canvas);
    }
  }
  // Emptied before the early return, because Awards640_user_Actor adds to it and the next frame
  // must start afresh. When nothing changed, the view frame stays as it was.
  xrect_Clear_Rect(&g_awards640DirtyRect);
  if (xrect_Empty_Rect(&rect)) return;
  xview_Set_View_Frame(0, &rect);
  xview_Set_View_Pos(0, rect.left, rect.top);
}

void Awards640_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) Awards640_PlaySoundCue(actor->user2);
}

void Awards640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_awards640MusicFilm = film;
  const int scene = Scene();
  if (!Medals(scene)) {
    g_awards640Music = Cutscene_FindOrStartMusic("recruits", "ldmusic.vrf", -1, 0);
  } else {
    const int32_t position = scene == 245 ? 97 : scene == 246 ? 116 : 129;
    g_awards640Music = Cutscene_FindOrStartMusic("victory", "tvmusic.vrf", position, 0);
  }
}

void Awards640_CloseMusic(void) {
  // Scenes 240 and 241 leave the piece playing because the film that follows asks for the same
  // one.
  if (!ShellPreferences_GetMusicEnabled() || Scene() != 242) return;
  if (VarnelSound* music = xsound_Find_Gmid("recruits")) soundext_FadeVolume(music, 0, 120);
}

int32_t Awards640_OpenSounds(void) {
  g_awards640Speech = nullptr;
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (enabled && Scene() == 240) g_awards640Speech = soundext_LoadSpeech(9, 0, nullptr);
  return enabled;
}

void Awards640_PlaySoundCue(int32_t cue) {
  // The speech is loaded in scene 240 with effects on; otherwise the pointer is null and the cue
  // is silent.
  if (cue == 1 && ShellPreferences_GetSfxEnabled() && g_awards640Speech)
    soundext_Start_Resource_Voice(g_awards640Speech);
}

int16_t KsAwards640_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_awards640Finish, library, nullptr, 0);
}
