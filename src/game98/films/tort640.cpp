/*
 * Plays a 640x480 film over a backdrop held in memory and repaints only the areas that changed.
 * Tort640_Play allocates the backdrop, loads the film, adds a background and a close actor, and
 * hands over to the view continuation. The film callback sorts the film's actors by their first
 * user word into backdrop stamps, sound cues and dirty-bounds actors. The background actor begins
 * each frame's dirty rectangles, the film's actors add their bounds and the close actor finishes
 * the frame. The scroll actor's y shifts where the backdrop appears.
 */
#include "game98/films/tort640.h"

#include <cstdio>
#include <initializer_list>

#include "game98/films/b1b640.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_tort640Film;
CutsceneMusicState g_tort640MusicState;
// Null while effects are off, so the cues test it before use.
VarnelSound* g_tort640Speech;
VarnelHandle g_tort640BackgroundHandle;
VarnelActor* g_tort640BackgroundActor;
VarnelActor* g_tort640CloseActor;
VarnelRect g_tort640CurrentDirtyRect;
VarnelRect g_tort640PreviousDirtyRect;
VarnelActor* g_tort640ScrollActor;
int16_t g_tort640VerticalOffset = 101;
const char* const g_tort640ResourceNames[2] = {"tort640.vrf", "tort640"};
const char* g_tort640CaptionPrefix = "";
const char* g_tort640CaptionRest = "";
// Hands the continuation the music fade and the backdrop handle, so Tort640_Play itself releases
// nothing.
const KsFilmFinish g_tort640Finish = {Tort640_CloseMusic, nullptr, 0, KS_SFX_RESET_1998, KS_VIEW_RESET, 0, -1, 0, -1,
                                      0, {&g_tort640BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

const CutsceneDirty kDirty = {&g_tort640CurrentDirtyRect, &g_tort640PreviousDirtyRect};
// Static storage keeps the pointer given to xfade valid after AddCaption returns; longer text is
// cut at 159 characters.
char s_caption[160];

void AddCaption(void) {
  if (!g_tort640CaptionPrefix || !*g_tort640CaptionPrefix) return;
  std::snprintf(s_caption, sizeof s_caption, "%s%s%s", g_tort640CaptionPrefix, g_b1b640CaptionSeparator,
                g_tort640CaptionRest ? g_tort640CaptionRest : "");
  // Centred on x 320: a caption 200 pixels wide starts at 320 - 100 = 220.
  xfade_AddTimedText(s_caption, 70, 140, 3, (int16_t)(320 - xfont_Get_String_Width_0(3, s_caption) / 2), 450, 15);
}

// How far the backdrop shows below where it was stamped; a film without a
// scroll actor does not pan.
int16_t Pan(void) {
  // Adds back the 101 rows that stamping took off. An actor at y 150 is stamped on row 49; with
  // the scroll actor at y -30 the pan is 71, so it shows on row 120, which is 150 - 30.
  return g_tort640ScrollActor ? (int16_t)(g_tort640VerticalOffset + g_tort640ScrollActor->y) : 0;
}

}  // namespace

void Tort640_Play(ShellContext*) {
  AddCaption();
  VarnelResFile* library = xres_Open_Resource(g_tort640ResourceNames[0]);
  g_tort640BackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xcanvas_Invalid_Screen_Diff();
  xrect_Clear_Rect(&g_tort640CurrentDirtyRect);
  g_tort640VerticalOffset = 101;
  // Cleared before the film is loaded, because the film callback fills it in; clearing it later
  // could lose the actor, and a pointer from an earlier showing must not survive.
  g_tort640ScrollActor = nullptr;
  g_tort640Film = Cutscene_LoadFilm(library, g_tort640ResourceNames[1], Tort640_film_Callback);
  g_tort640BackgroundActor = Cutscene_AddCustomActor(200, Tort640_user_Background, Tort640_draw_Background);
  g_tort640CloseActor = Cutscene_AddCustomActor(-200, Tort640_user_Close, KsCutscene_DrawCloseOnRefresh);
  xview_Set_View_Update_Function(Tort640_end_View);
  if (ShellPreferences_GetMusicEnabled()) Tort640_OpenMusic(library, g_tort640Film);
  Tort640_LoadSoundEffects();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  KsTort640_RunView(library);
}

// The prisoner breathes every 40 frames.
void Tort640_end_View(int32_t view_time) {
  // A view time of 0 passes too, so breaths fall at 0, 40, 80 and so on.
  if (view_time % 40 == 0 && ShellPreferences_GetSfxEnabled()) Tort640_PlaySoundCue(1);
  Cutscene_ExitRule(g_tort640Film, 28, 28, 0);
}

// The first user word picks the role: 20 is drawn into the backdrop and returns 1, 50 fires sound
// cues, 10 reports dirty bounds. Only a 10 whose second word is 1 at this point becomes the scroll
// actor.
int16_t Tort640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  switch (actor->user1) {
    case 20:
      Tort640_film_Actor_To_Background(actor);
      return 1;
    case 50:
      actor->user_function = Tort640_user_SoundCue;
      break;
    case 10:
      actor->user_function = Tort640_user_DirtyActor;
      if (actor->user2 == 1) g_tort640ScrollActor = actor;
      break;
    default:
      break;
  }
  return 0;
}

int16_t Tort640_film_Actor_To_Background(VarnelActor* actor) {
  if (!actor) return 0;
  const int16_t y = actor->y;
  // The shift is only for the stamp; y is put back below so the film's own position is unchanged.
  actor->y = (int16_t)(y - g_tort640VerticalOffset);
  const int16_t drawn = Cutscene_ActorToBackground(actor, g_tort640BackgroundHandle, 640, 480);
  actor->y = y;
  return drawn;
}

// The whole canvas is restored on the first frame and while the scroll
// actor asks for it (it is panning).
void Tort640_user_Background(VarnelActor*, int32_t view_time) {
  // The second word is read afresh each frame, so the film can switch panning on and off; passing
  // 0 makes the frame count as the first one.
  const int panning = g_tort640ScrollActor && g_tort640ScrollActor->user2 == 1;
  Cutscene_BeginDirtyFrame(kDirty, panning ? 0 : view_time);
}

void Tort640_user_DirtyActor(VarnelActor* actor, int32_t) {
  // An actor with a nonzero second word adds no bounds, which covers the scroll actor while it
  // pans and the whole canvas is restored anyway.
  if (actor && actor->user2 == 0) Cutscene_AccumulateDirty(kDirty, actor);
}

void Tort640_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                             int16_t refresh) {
  if (!refresh) return;
  const int16_t pan = Pan();
  // The target is in screen rows and the source in backdrop rows, pan apart. With pan -40 the
  // backdrop covers rows -40 to 440; a dirty area of rows 100 to 200 is then read from backdrop
  // rows 140 to 240.
  VarnelRect target;
  xrect_Set_Rect(&target, 0, pan, 640, (int16_t)(480 + pan));
  if (!xrect_Clip_Rect(&target, &g_tort640PreviousDirtyRect)) return;
  VarnelRect source = target;
  xrect_Offset_Rect(&source, 0, (int16_t)-pan);
  Cutscene_RestoreBackdrop(g_tort640BackgroundHandle, 640, 480, &source, 0, pan);
}

void Tort640_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_tort640Film));
}

void Tort640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  Cutscene_OpenFilmMusic(&g_tort640MusicState, film, "torture", "rsmusic.vrf", 87, 0, Tort640_user_Music);
}

// The music steps back under the speech and returns after it; without
// effects there is no speech.
void Tort640_user_Music(VarnelSound* music, int32_t) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  // The cues follow the film's frame and not the view time, so they stay in step with the picture.
  const int frame = Cutscene_MusicFrame(&g_tort640MusicState);
  if (frame == 70) soundext_FadeVolume(music, 84, 120);
  if (frame == 111) soundext_FadeVolume(music, 128, 120);
}

void Tort640_CloseMusic(void) {
  if (ShellPreferences_GetMusicEnabled()) g_tort640MusicState.music = Cutscene_FadeOutMusic("torture", 300);
}

VarnelSound* Tort640_LoadSoundEffects(void) {
  // Cleared before the preference test, so no pointer from an earlier showing is left when effects
  // are off.
  g_tort640Speech = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return nullptr;
  for (int effect : {47, 46, 48}) soundext_LoadSfx(effect, 0, nullptr, 0);
  g_tort640Speech = soundext_LoadSpeech(18, 0, nullptr);
  return g_tort640Speech;
}

void Tort640_user_SoundCue(VarnelActor* actor, int32_t) {
  if (actor) Tort640_PlaySoundCue(actor->user2);
}

// Cues arrive from the film's sound actors through their second word, and cue 1 also from
// Tort640_end_View. Numbers not listed are ignored.
void Tort640_PlaySoundCue(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (cue) {
    case 1:
      // No breath while the prisoner speaks.
      if (!g_tort640Speech || soundext_Count_Resource_Instances(g_tort640Speech) == 0) soundext_Play_SFX(47);
      break;
    case 2: soundext_Play_SFX(46); break;
    case 3: soundext_Play_SFX(48); break;
    case 4:
      if (g_tort640Speech) soundext_Start_Resource_Voice(g_tort640Speech);
      break;
    // Fades out the effect that cue 2 started.
    case 10: soundext_Fade_SFX(46, 0, 60); break;
    default: break;
  }
}

int16_t KsTort640_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_tort640Finish, library, nullptr, 0);
}
