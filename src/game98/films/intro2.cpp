/*
 * Plays the attack film with music and effects driven by its frames and actors, and holds a second
 * drawing path for a 320x200 backdrop with a scrolling sky. Intro2_Attack loads the film, installs
 * the exit rule and sound, and runs the view; it allocates neither buffer. The drawing path passes
 * three rectangles along each frame: moved actors fill the current one, the background function
 * picks the area to restore, and the erase function saves the current one for the next frame.
 */
#include "game98/films/intro2.h"

#include <initializer_list>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_intro2Film;
Intro2MusicState g_intro2MusicState;
const char g_intro2FilmName[] = "int2640a";
const char g_intro2ResourceFilename[] = "intro2.vrf";
const KsFilmFinish g_intro2Finish = {Intro2_CloseMusic, nullptr, 1, KS_SFX_RESET_1998, KS_VIEW_KEEP, 0, -1, 0, -1,
                                     0, {nullptr, nullptr}, nullptr, nullptr};

VarnelHandle g_intro2BackgroundHandle;
VarnelHandle g_intro2SkyHandle;
VarnelActor* g_intro2BackgroundActor;
VarnelActor* g_intro2CloseActor;
VarnelActor* g_intro2ScrollActor;
VarnelRect g_intro2CurrentDirtyRect;
VarnelRect g_intro2PreviousDirtyRect;
VarnelRect g_intro2FrameRect;
int16_t g_intro2RefreshCount;
int16_t g_intro2PreviousSkyRow;

namespace {
const CutsceneDirty kDirty = {&g_intro2CurrentDirtyRect, &g_intro2PreviousDirtyRect};
// The close actor's view of the rectangles: what the backdrop restores and
// what moved this frame.
const CutsceneDirty kShown = {&g_intro2CurrentDirtyRect, &g_intro2FrameRect};
}  // namespace

void Intro2_Attack(ShellContext*) {
  VarnelResFile* library = xres_Open_Resource(g_intro2ResourceFilename);
  g_intro2Film = Cutscene_LoadFilm(library, g_intro2FilmName, Intro2_film_Callback);
  xview_Set_View_Update_Function(Intro2_end_View);
  Intro2_OpenMusic(library, g_intro2Film);
  Intro2_LoadSoundEffects();
  // This film leaves the cursor as it is.
  KsIntro2_RunView(library);
}

void Intro2_end_View(int32_t) { Cutscene_ExitRule(g_intro2Film, 14, 26, 1); }

int16_t Intro2_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  // Without a backdrop only the sound actors are hooked up. Stamped actors go into both buffers
  // and return 1 at once; the others return 0 after their function or pointer is set.
  if (g_intro2BackgroundHandle > 0) {
    switch (actor->user1) {
      case 20:
        Cutscene_ActorToBackground(actor, g_intro2BackgroundHandle, 320, 200);
        Cutscene_ActorToBackground(actor, g_intro2SkyHandle, 320, INTRO2_SKY_ROWS);
        return 1;
      case 10: actor->user_function = Intro2_user_DirtyBounds; break;
      case 15: g_intro2ScrollActor = actor; break;
      default: break;
    }
  }
  if (actor->user1 == 50) actor->user_function = Intro2_user_SoundAction;
  return 0;
}

void Intro2_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  g_intro2MusicState.film = film;
  VarnelSound* music = Cutscene_FindOrStartMusic("inattack", "inmusic.vrf", 131, 0);
  g_intro2MusicState.music = music;
  if (music) xsound_Set_Sound_User_Function(music, Intro2_user_Music);
}

// Hooks by film frame; the two swells only while effects are on.
void Intro2_user_Music(VarnelSound* music, int32_t) {
  if (!g_intro2MusicState.film) return;
  const int sfx = ShellPreferences_GetSfxEnabled() != 0;
  switch (g_intro2MusicState.film->current_frame) {
    case 63: soundext_SetHook(music, 0, 2, 0); break;
    case 80: if (sfx) soundext_FadeVolume(music, 110, 180); break;
    case 110: soundext_SetHook(music, 0, 3, 0); break;
    case 155: soundext_SetHook(music, 0, 4, 0); break;
    case 260: if (sfx) soundext_FadeVolume(music, 127, 60); break;
    default: break;
  }
}

void Intro2_CloseMusic(void) {
  // This stops every sound, effects included, and not just the film's piece.
  if (ShellPreferences_GetMusicEnabled()) j_lolevel_SnStopAllSounds();
}

int32_t Intro2_LoadSoundEffects(void) {
  const int32_t enabled = ShellPreferences_GetSfxEnabled();
  if (!enabled) return 0;
  for (int32_t effect : {1, 4, 18}) soundext_LoadSfx(effect, 0, nullptr, 0);
  soundext_LoadSfx(6, 0, nullptr, 1);
  return enabled;
}

void Intro2_user_SoundAction(VarnelActor* actor, int32_t) {
  if (actor) Intro2_HandleSoundAction(actor->user2);
}

void Intro2_HandleSoundAction(int32_t cue) {
  // Indexed by cue: 2 to 5 play 1, 4, 18 and 6. The two -1 entries only fill the places of cues 0
  // and 1, which the range check turns away before the table is read.
  static const int32_t kEffects[] = {-1, -1, 1, 4, 18, 6};
  if (cue < 2 || cue > 5 || !ShellPreferences_GetSfxEnabled()) return;
  soundext_Play_SFX(kEffects[cue]);
}

int16_t KsIntro2_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_intro2Finish, library, nullptr, 0);
}

int16_t Intro2_SkyRow(void) {
  if (!g_intro2ScrollActor) return 0;
  const int16_t row = g_intro2ScrollActor->y;
  // 125 rows less the 75 shown leaves 50 as the last start row, so the window stays inside the
  // buffer: a y of 60 gives 50, and -5 gives 0.
  const int16_t last = INTRO2_SKY_ROWS - INTRO2_SKY_SHOWN_ROWS;
  return row < 0 ? 0 : row > last ? last : row;
}

// The first frame and the two after the sky moved are redrawn whole: the
// sky's window shows other rows everywhere, not only where actors moved.
void Intro2_user_Background(VarnelActor*, int32_t view_time) {
  const int16_t row = Intro2_SkyRow();
  // The count is lowered in the same call, so 2 covers the frame of the move and the one after it.
  // A sky that moves every frame keeps setting it back, and redraws stay whole.
  if (view_time == 0 || row != g_intro2PreviousSkyRow) g_intro2RefreshCount = 2;
  g_intro2PreviousSkyRow = row;
  if (g_intro2RefreshCount > 0) {
    --g_intro2RefreshCount;
    xcanvas_Get_Drawing_Canvas_Bounds(&g_intro2FrameRect);
  } else {
    g_intro2FrameRect = g_intro2PreviousDirtyRect;
  }
}

// The frame rectangle from the two buffers: its rows above 75 from the
// sky's window, the rest from the backdrop.
void Intro2_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                            int16_t refresh) {
  if (!refresh || g_intro2BackgroundHandle <= 0 || xrect_Empty_Rect(&g_intro2FrameRect)) return;
  // The rectangle is cut at row 75. For rows 60-120 with the sky at row 20, the sky part 60-75
  // becomes buffer rows 80-95 and is drawn 20 rows higher, while 75-120 comes from the backdrop
  // unshifted. A part that ends up empty is skipped.
  VarnelRect sky = g_intro2FrameRect, ground = g_intro2FrameRect;
  if (sky.bottom > INTRO2_SKY_SHOWN_ROWS) sky.bottom = INTRO2_SKY_SHOWN_ROWS;
  if (ground.top < INTRO2_SKY_SHOWN_ROWS) ground.top = INTRO2_SKY_SHOWN_ROWS;
  if (sky.top < sky.bottom && g_intro2SkyHandle > 0) {
    const int16_t row = Intro2_SkyRow();
    xrect_Offset_Rect(&sky, 0, row);
    Cutscene_RestoreBackdrop(g_intro2SkyHandle, 320, INTRO2_SKY_ROWS, &sky, 0, (int16_t)-row);
  }
  if (ground.top < ground.bottom) Cutscene_RestoreBackdrop(g_intro2BackgroundHandle, 320, 200, &ground, 0, 0);
}

void Intro2_user_DirtyBounds(VarnelActor* actor, int32_t) { Cutscene_AccumulateDirty(kDirty, actor); }

// The view frame is what the backdrop restores and what moved; at the
// film's end the whole canvas, erased. This frame's area is next frame's
// last.
void Intro2_user_Erase(VarnelActor* actor, int32_t) {
  // The frame rectangle stands in for the previous one here, so a whole-canvas restore is shown
  // too. The copy comes after, because the next frame's restore must cover what moved in this one.
  Cutscene_CloseDirtyFrame(kShown, actor, Cutscene_FilmEnded(g_intro2Film));
  g_intro2PreviousDirtyRect = g_intro2CurrentDirtyRect;
}
