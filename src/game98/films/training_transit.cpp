/*
 * Plays the short transit films between scenes, driven by one table that gives each scene its
 * film, caption, opening sound and following scenes. Departures run as plain films with music and
 * sound cues, while facility flights add a backdrop, a black rectangle and a save actor that
 * follows the craft. Both look up the current scene's row, load its film and hand over to a view
 * continuation with its own finish step. During the view, TrainingTransit_end_View applies the
 * row's exit rule. The finish steps put back the frame rate and view settings that the film
 * changed.
 */
#include "game98/films/training_transit.h"

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "varnel/xactback.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xactrect.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"

VarnelFilm* g_trainingTransitFilm;
TrainingTransitMusicState g_trainingTransitMusicState;
VarnelHandle g_trainingTransitBackgroundHandle;
VarnelActor* g_trainingTransitBackgroundActor;
VarnelActor* g_trainingTransitCloseActor;
VarnelRect g_trainingTransitCurrentDirtyRect;
VarnelRect g_trainingTransitPreviousDirtyRect;
VarnelActor* g_trainingTransitBackgroundSaveActor;
VarnelActor* g_trainingTransitBlackActor;
int16_t g_trainingTransitUseTransitSfx;
// Indexed by the caption column of the scene table; an empty entry shows nothing.
const char* g_trainingTransitCaptions[KS_TT_CAPTION_COUNT] = {"", "", "", "", "", "", "", ""};

namespace {

const char kLibrary[] = "totr_640.vrf";
const CutsceneDirty kDirty = {&g_trainingTransitCurrentDirtyRect, &g_trainingTransitPreviousDirtyRect};

// first, last and colour belong to the caption. next is the scene after the film and skip the one
// that cuts a chain short: scene 40 goes on to 41, or straight to 45.
struct SceneRow {
  int16_t scene;
  const char* film;
  int8_t caption;  // TrainingTransitCaption
  int16_t first, last, colour;
  const char* wav;  // played at the opening, or null
  int16_t next, skip;
};

// Departures, then the facility flights (craft order Kestra, Palisk,
// Teslin, Dorvan for the flights before and after a practice).
const SceneRow kScenes[] = {
    {40, "exit_f", KS_TT_LEAVING_FLAGSHIP, 4, 30, 93, "KestraCD\\music\\halmarch.wav", 41, 45},
    {41, "hyper_f", KS_TT_HYPERSPACE, 4, 50, 107, nullptr, 42, 45},
    {42, "ttfilm_f", KS_TT_ARRIVING_TRAINING, 4, 50, 26, nullptr, 45, 45},
    {50, "exit_f", KS_TT_LEAVING_FLAGSHIP, 4, 30, 93, "KestraCD\\music\\halmarch.wav", 51, 60},
    {51, "hyper_f", KS_TT_HYPERSPACE, 4, 50, 107, nullptr, 52, 60},
    {52, "tcfilm_f", KS_TT_ARRIVING_COMBAT, 4, 50, 29, nullptr, 60, 60},
    {80, "exit_f", KS_TT_LEAVING_FLAGSHIP, 4, 30, 93, "KestraCD\\music\\plans.wav", 81, 112},
    {81, "hyper_f", KS_TT_HYPERSPACE, 4, 50, 107, nullptr, 82, 112},
    {43, "tsret_f", KS_TT_LEAVING_TRAINING, 4, 40, 26, nullptr, 30, 30},
    {53, "csret_f", KS_TT_LEAVING_COMBAT, 4, 40, 29, nullptr, 30, 30},
    {263, "tkestr_f", KS_TT_LEAVING_TRAINING, 4, 40, 26, nullptr, 2, 2},
    {264, "tpalsk_f", KS_TT_LEAVING_TRAINING, 4, 40, 26, nullptr, 2, 2},
    {265, "ttesln_f", KS_TT_LEAVING_TRAINING, 4, 40, 26, nullptr, 2, 2},
    {267, "tdorvn_f", KS_TT_LEAVING_TRAINING, 4, 40, 26, nullptr, 2, 2},
    {273, "ckestr_f", KS_TT_LEAVING_COMBAT, 4, 40, 29, nullptr, 3, 3},
    {274, "cpalsk_f", KS_TT_LEAVING_COMBAT, 4, 40, 29, nullptr, 3, 3},
    {275, "ctesln_f", KS_TT_LEAVING_COMBAT, 4, 40, 29, nullptr, 3, 3},
    {277, "cdorvn_f", KS_TT_LEAVING_COMBAT, 4, 40, 29, nullptr, 3, 3},
    {291, "tkret_f", KS_TT_RETURNING_TRAINING, 4, 40, 26, nullptr, 115, 115},
    {292, "tpret_f", KS_TT_RETURNING_TRAINING, 4, 40, 26, nullptr, 115, 115},
    {290, "ttret_f", KS_TT_RETURNING_TRAINING, 4, 40, 26, nullptr, 115, 115},
    {296, "tdret_f", KS_TT_RETURNING_TRAINING, 4, 40, 26, nullptr, 115, 115},
    {301, "ckret_f", KS_TT_RETURNING_COMBAT, 4, 40, 29, nullptr, 116, 116},
    {302, "cpret_f", KS_TT_RETURNING_COMBAT, 4, 40, 29, nullptr, 116, 116},
    {300, "ctret_f", KS_TT_RETURNING_COMBAT, 4, 40, 29, nullptr, 116, 116},
    {306, "cdret_f", KS_TT_RETURNING_COMBAT, 4, 40, 29, nullptr, 116, 116},
};

int Scene(void) { return shellext_Get_Cur_Scene(); }

// Returns null for a scene that is not in the table; callers test for that before reading the row.
const SceneRow* Row(int scene) {
  for (const SceneRow& row : kScenes)
    if (row.scene == scene) return &row;
  return nullptr;
}

// These scenes change the frame rate partway, so the departure continuation carries this result as
// its flag and the finish step can undo the change.
bool Hyperspace(int scene) { return scene == 41 || scene == 51 || scene == 81; }

void AddCaption(const SceneRow* row) {
  if (!row) return;
  const char* text = g_trainingTransitCaptions[row->caption];
  if (!text || !*text) return;
  // Centred on x 320: a text 180 pixels wide starts at 320 - 90 = 230.
  xfade_AddTimedText(text, row->first, row->last, 3, (int16_t)(320 - xfont_Get_String_Width_0(3, text) / 2), 450,
                     row->colour);
}

VarnelSound* Loaded(const char* name) { return xsound_Find_Gmid(name); }

void Keep(VarnelSound* sound) {
  if (sound) xsound_Set_Sound_Keep(sound);
}

VarnelTaskStepResult FinishDeparture(KsViewContinuation* state) {
  // The flag marks a hyperspace film. The preset goes back to 3 even if the film ended before view
  // time 34, when the switch to 5 happens.
  if (state->flag) xtimer_Set_FrameRatePreset(3);
  TrainingTransit_CloseMusic();
  soundext_ResetEnabledSfxCache();
  xview_Clear_View_Update_Function();
  if (!state->flag) xview_Enable_All_View_Erase();
  return VARNEL_TASK_DONE;
}

VarnelTaskStepResult FinishFacility(KsViewContinuation*) {
  // View erase was turned off by TrainingTransit_PlayFacilityFlight and has to be on again for the
  // next view.
  xtimer_Set_FrameRatePreset(2);
  xview_Clear_View_Update_Function();
  xview_Enable_All_View_Erase();
  return VARNEL_TASK_DONE;
}

}  // namespace

// Lists no handles, since departures allocate no backdrop; effects and view are left alone here
// because FinishDeparture deals with them.
const KsFilmFinish g_trainingDepartureFinish = {nullptr, nullptr, 0, KS_SFX_KEEP, KS_VIEW_KEEP, 0, -1, 0, -1, 0,
                                                {nullptr, nullptr}, FinishDeparture, nullptr};
// The facility flights' backdrop is freed with the scene (the continuation
// closed only the library, which left the buffer behind at every flight).
const KsFilmFinish g_trainingFacilityFinish = {nullptr, nullptr, 0, KS_SFX_KEEP, KS_VIEW_KEEP, 0, -1, 0, -1, 0,
                                               {&g_trainingTransitBackgroundHandle, nullptr}, FinishFacility,
                                               nullptr};

const char* TrainingTransit_FilmName(int scene) {
  const SceneRow* row = Row(scene);
  return row ? row->film : nullptr;
}

void TrainingTransit_PlayDeparture(ShellContext*) {
  const int scene = Scene();
  VarnelResFile* library = xres_Open_Resource(kLibrary);
  const SceneRow* row = Row(scene);
  AddCaption(row);
  g_trainingTransitFilm =
      row ? Cutscene_LoadFilm(library, row->film, TrainingTransit_film_DepartureCallback) : nullptr;
  // The view function reads g_trainingTransitFilm, so it is set after the film is loaded.
  xview_Set_View_Update_Function(TrainingTransit_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) TrainingTransit_OpenMusic(library, g_trainingTransitFilm);
  TrainingTransit_LoadSoundEffects();
  if (row && row->wav) FrontendAudio_PlayFile(row->wav, 0);
  // The flag travels through the continuation to FinishDeparture.
  KsTrainingDeparture_RunView(library, Hyperspace(scene) ? 1 : 0);
}

// Allocates the backdrop and clears the current dirty rectangle before loading the film, then adds
// the actors that use them. The save actor and the black rectangle may each fail to allocate, so
// both are tested before use.
void TrainingTransit_PlayFacilityFlight(ShellContext*) {
  const int scene = Scene();
  VarnelResFile* library = xres_Open_Resource(kLibrary);
  const SceneRow* row = Row(scene);
  AddCaption(row);
  g_trainingTransitBackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  xrect_Clear_Rect(&g_trainingTransitCurrentDirtyRect);
  g_trainingTransitFilm = row ? Cutscene_LoadFilm(library, row->film, TrainingTransit_film_FacilityCallback) : nullptr;
  g_trainingTransitBackgroundActor =
      Cutscene_AddCustomActor(200, TrainingTransit_user_Background, TrainingTransit_draw_Background);
  g_trainingTransitCloseActor =
      Cutscene_AddCustomActor(-200, TrainingTransit_user_Close, KsCutscene_DrawCloseOnRefresh);
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  // Starts with the whole canvas as its bounds; TrainingTransit_MoveSaveActor later narrows them
  // to the craft.
  g_trainingTransitBackgroundSaveActor = xactback_Alloc_Back_Actor(0, &bounds, 0, 0, 1);
  if (g_trainingTransitBackgroundSaveActor)
    xactback_Alloc_Back_Actor_Buffer(g_trainingTransitBackgroundSaveActor, 200000);
  VarnelRect screen;
  xrect_Set_Rect(&screen, 0, 0, 640, 480);
  // Covers the full screen in colour 0 and is marked non-refreshable, so it does not take part in
  // the regular refresh.
  g_trainingTransitBlackActor = xactrect_Alloc_Blank_Actor(0, &screen, 0, 0, 100);
  if (g_trainingTransitBlackActor) {
    g_trainingTransitBlackActor->color = 0;
    g_trainingTransitBlackActor->color2 = 0;
    xactor_Non_Refreshable_Actor(g_trainingTransitBlackActor);
  }
  xview_Disable_All_View_Erase();
  xview_Set_View_Update_Function(TrainingTransit_end_View);
  KsTrainingFacility_RunView(library);
}

void TrainingTransit_end_View(int32_t view_time) {
  const int scene = Scene();
  // Tested for equality, so the preset is set once in the film and the film can run on at the new
  // rate.
  if (Hyperspace(scene) && view_time == 34) xtimer_Set_FrameRatePreset(5);
  const SceneRow* row = Row(scene);
  if (row) Cutscene_ExitRule(g_trainingTransitFilm, row->next, row->skip, 0);
}

// Only actors whose first user word is 50 matter here, and they become sound cues; the rest keep
// the behaviour the film gave them.
int16_t TrainingTransit_film_DepartureCallback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (actor && actor->user1 == 50) actor->user_function = TrainingTransit_user_SoundCue;
  return 0;
}

int16_t TrainingTransit_film_FacilityCallback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  // Actors other than sound cues all get the save-region function, which itself acts only on first
  // words 10 and 20.
  actor->user_function = actor->user1 == 50 ? TrainingTransit_user_SoundCue : TrainingTransit_user_SaveRegion;
  return 0;
}

void TrainingTransit_user_SaveRegion(VarnelActor* actor, int32_t) {
  if (!actor) return;
  if (actor->user1 == 10) {
    // The save actor is stopped before its rectangle changes, then everything is refreshed and the
    // screen comparison dropped, so the next frame is drawn in full around the new place.
    if (g_trainingTransitBackgroundSaveActor) xactback_Stop_Back_Actor(g_trainingTransitBackgroundSaveActor);
    xactor_Refresh_Actors();
    xcanvas_Invalid_Screen_Diff();
    TrainingTransit_MoveSaveActor(actor);
  } else if (actor->user1 == 20 && xactor_Is_Actor_Refreshable(actor)) {
    xactor_Non_Refreshable_Actor(actor);
  }
}

void TrainingTransit_MoveSaveActor(VarnelActor* craft) {
  // The craft's own rectangle, not its frame: the frame is the whole
  // canvas, larger than the save store, and the save actor then kept
  // nothing.
  VarnelRect rect, canvas;
  xactor_Get_Actor_Rect(craft, &rect);
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  VarnelActor* save = g_trainingTransitBackgroundSaveActor;
  // A craft wholly outside the canvas fails the clip, and the save actor's rectangle is then not
  // moved.
  if (save && xrect_Clip_Rect(&rect, &canvas)) xactback_Set_Back_Actor_Rect(save, &rect);
}

void TrainingTransit_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void TrainingTransit_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrame(kDirty, actor, Cutscene_FilmEnded(g_trainingTransitFilm));
}

void TrainingTransit_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                     int16_t refresh) {
  if (!refresh) return;
  Cutscene_RestoreBackdrop(g_trainingTransitBackgroundHandle, 640, 480, &g_trainingTransitPreviousDirtyRect, 0, 0);
}

// Picks the piece for the scene and marks as kept the music that must outlive it. state.music is
// the piece for this scene and second_music the one playing beside or before it. Lookups by name
// may find nothing, which Keep accepts.
void TrainingTransit_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  TrainingTransitMusicState& state = g_trainingTransitMusicState;
  state.music = nullptr;
  state.music_film = film;
  const int scene = Scene();
  const char* held = nullptr;
  if ((scene >= 40 && scene <= 42) || (scene >= 50 && scene <= 52)) {
    state.music = TrainingTransit_EnsureMusic("halmarch", "mmmusic.vrf", 32);
    state.second_music = state.music;
    held = scene <= 42 ? "concord" : "mission";
  } else if (scene == 43 || scene == 53 || scene == 80) {
    // Loaded but not started here: TrainingTransit_user_Music starts it at frame 10, or 20 in
    // scene 80. The outgoing piece in second_music is faded from frame 12, so in scene 80 the fade
    // begins before the new music, and in 43 and 53 just after it.
    state.music = Cutscene_LoadMusic("plans", "pnmusic.vrf");
    state.plans_fade = 1;
    state.second_music = Loaded(scene == 43 ? "concord" : scene == 53 ? "mission" : "tourdesk");
    held = "plans";
  } else if (scene == 81) {
    state.music = TrainingTransit_EnsureMusic("plans", "pnmusic.vrf", 11);
    state.second_music = nullptr;
    held = "plans";
  } else if ((scene >= 250 && scene <= 253) || (scene >= 290 && scene <= 292) || scene == 296 ||
             (scene >= 300 && scene <= 302) || scene == 306) {
    state.music = Cutscene_LoadMusic("swirls", "ldmusic.vrf");
    Keep(state.music);
    state.second_music = nullptr;
    if (state.music) xsound_Set_Sound_User_Function(state.music, TrainingTransit_user_Music);
    return;
  } else if ((scene >= 263 && scene <= 265) || scene == 267 || (scene >= 273 && scene <= 275) || scene == 277 ||
             scene == 281 || (scene >= 283 && scene <= 285)) {
    state.music = TrainingTransit_EnsureMusic("launch", "hr2music.vrf", 30);
    state.second_music = Loaded("launch");
    Keep(state.second_music);
    return;
  } else {
    state.second_music = Loaded("tourdesk");
    held = "wrkmarch";
  }
  // The early returns above have gone by now, so held names a piece on every path that gets here.
  Keep(Loaded(held));
  Keep(state.second_music);
  if (state.music) xsound_Set_Sound_User_Function(state.music, TrainingTransit_user_Music);
}

// Returns the named piece, kept and sounding, or null if it cannot be loaded. If exactly one
// instance is already playing it is returned untouched, so its position carries over from the
// scene before. Otherwise it is started, moved to the given position, hooked, and its pending
// triggers are cleared.
VarnelSound* TrainingTransit_EnsureMusic(const char* name, const char* library, int32_t position) {
  VarnelSound* music = xsound_Find_Gmid(name);
  if (music) {
    xsound_Set_Sound_Keep(music);
    if (soundext_Count_Resource_Instances(music) == 1) return music;
  } else {
    music = Cutscene_LoadMusic(name, library);
    if (!music) return nullptr;
    xsound_Set_Sound_Keep(music);
  }
  soundext_Start_Resource_Sound(music);
  soundext_ScanMidi(music, 0, position, 0);
  soundext_SetHook(music, 0, 1, 0);
  soundext_ClearTriggers();
  return music;
}

// Works from the film's frame, so the music follows the picture and not the view clock. Without a
// film it does nothing.
void TrainingTransit_user_Music(VarnelSound*, int32_t) {
  const TrainingTransitMusicState& state = g_trainingTransitMusicState;
  if (!state.music_film) return;
  const int frame = state.music_film->current_frame;
  if (frame == (Scene() == 80 ? 20 : 10)) {
    if (state.music) soundext_Start_Resource_Sound(state.music);
  } else if (state.plans_fade && frame == 12 && state.second_music) {
    soundext_FadeVolume(state.second_music, 0, 480);
  }
}

// Fades only at the end of a chain or on a return. Scenes 40, 41, 50, 51, 80 and 81 match no
// branch, so their music runs on into the next film.
void TrainingTransit_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  const int scene = Scene();
  if (scene == 43 || scene == 53 || scene == 82) {
    if (VarnelSound* plans = Loaded("plans")) soundext_FadeVolume(plans, 0, 300);
  } else if (scene == 42 || scene == 52) {
    VarnelSound* march = Loaded("halmarch");
    // Triggers are cleared only if the march is loaded, and the fade follows only when that call
    // returns 0.
    if (march && soundext_ClearTriggers() == 0) soundext_FadeVolume(march, 0, 180);
  }
}

// The flag is set even with effects off, which does no harm to the cues because
// TrainingTransit_PlaySoundCue tests the preference first.
int32_t TrainingTransit_LoadSoundEffects(void) {
  if (ShellPreferences_GetSfxEnabled())
    for (int32_t index = 41; index <= 45; ++index) soundext_LoadSfx(index, 0, nullptr, 0);
  g_trainingTransitUseTransitSfx = 1;
  return 1;
}

void TrainingTransit_user_SoundCue(VarnelActor* actor, int32_t) {
  if (actor) TrainingTransit_PlaySoundCue(actor->user2);
}

void TrainingTransit_PlaySoundCue(int32_t cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  if (g_trainingTransitUseTransitSfx) {
    // Cues 1 to 5 map onto the effects 41 to 45 loaded above, so cue 3 plays 43; other numbers are
    // ignored. While the flag is clear, only cues 1 and 2 sound, with effects 11 and 14.
    if (cue >= 1 && cue <= 5) soundext_Play_SFX(40 + cue);
  } else if (cue == 1) {
    soundext_Play_SFX(11);
  } else if (cue == 2) {
    soundext_Play_SFX(14);
  }
}

int16_t KsTrainingDeparture_RunView(VarnelResFile* library, int32_t flag) {
  return KsViewContinuation_RunView(&g_trainingDepartureFinish, library, nullptr, flag);
}

// Always passes flag 0, since FinishFacility does not read it.
int16_t KsTrainingFacility_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_trainingFacilityFinish, library, nullptr, 0);
}
