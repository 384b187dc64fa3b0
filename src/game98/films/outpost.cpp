/*
 * Plays whichever of six consecutive scenes is current, driven by one table row per scene.
 * Outpost_Play reads the row and builds either a plain film or one redrawn by dirty rectangles,
 * then adds the exit rule, music and effects before KsOutpost_RunView takes over. In the dirty
 * form the background actor opens the frame, the film's actors add their areas and the close actor
 * ends it; all three work on the same pair of rectangles. Film actors marked as cues trigger
 * effects and speech, and the current scene number is asked for again wherever behaviour depends
 * on it.
 */
#include "game98/films/outpost.h"

#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

VarnelFilm* g_outpostFilm;
VarnelHandle g_outpostBackgroundHandle;
VarnelActor* g_outpostBackgroundActor;
VarnelActor* g_outpostCloseActor;
VarnelRect g_outpostCurrentDirtyRect;
VarnelRect g_outpostPreviousDirtyRect;
int16_t g_outpostRepeatBackground;
int16_t g_outpostRefreshRequest;
VarnelSound* g_outpostSpeech[3];
CutsceneMusicState g_outpostMusicState;
// Rows follow the scene order of kScenes, since both tables are read with the same Index result.
const char* g_outpostSubtitles[6][3] = {{"", "", ""}, {"", "", ""}, {"", "", ""},
                                        {"", "", ""}, {"", "", ""}, {"", "", ""}};
const KsFilmFinish g_outpostFinish = {Outpost_CloseMusic, nullptr, 0, KS_SFX_RESET, KS_VIEW_RESET_UNLESS_FLAG, 1,
                                      -1, 0, -1, 1, {&g_outpostBackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

// One pair for the three hooks that open, fill and close a frame; they must share it or the areas
// gathered would not be the ones restored.
const CutsceneDirty kDirty = {&g_outpostCurrentDirtyRect, &g_outpostPreviousDirtyRect};

// A nonzero backdrop_bytes does two jobs: it selects the dirty rectangle form and gives the size
// of the buffer to allocate.
struct SceneRow {
  const char* film;
  int32_t backdrop_bytes;  // 0: a plain film
  int32_t music_position;  // -1: from the start
  CutsceneSubtitle subtitles[3];
};

// The position in the table is the scene number less 180, so rows cannot be reordered: scene 184
// reads row 4, out4_f.
const SceneRow kScenes[6] = {
    {"out1_f", 320 * 100, -1, {{4, 80, 0, 176, 16}, {4, 80, 0, 186, 16}, {}}},
    {"out2a_f", 0, 21, {{4, 60, 0, 176, 16}, {}, {}}},
    {"out2b_f", 0, 38, {{4, 79, 0, 176, 16}, {4, 79, 0, 186, 16}, {}}},
    {"out3_f", 0, 50, {{4, 100, 0, 176, 16}, {4, 100, 0, 186, 16}, {}}},
    {"out4_f", 320 * 200, 77, {{26, 52, 100, 80, 51}, {60, 85, 10, 40, 14}, {90, 120, 100, 80, 51}}},
    {"out5_f", 320 * 200, 98, {{40, 76, 60, 146, 51}, {82, 122, 40, 146, 14}, {}}},
};

int Scene(void) { return shellext_Get_Cur_Scene(); }
// The scene's row; scenes the module does not know play as 180.
int Index(int scene) { return scene >= 180 && scene <= 185 ? scene - 180 : 0; }

// Loads consecutive speech numbers into consecutive slots: first 54 with count 3 puts 54, 55 and
// 56 in slots 0 to 2. The count must not exceed the three slots.
void LoadSpeech(int first, int count) {
  for (int i = 0; i < count; ++i) g_outpostSpeech[i] = soundext_LoadSpeech(first + i, 0, nullptr);
}

// A slot is null when effects are off or the scene has no such line; the cue then passes silently.
void Speak(int line) {
  if (g_outpostSpeech[line]) soundext_Start_Resource_Voice(g_outpostSpeech[line]);
}

}  // namespace

void Outpost_Play(ShellContext*) {
  const int scene = Scene();
  const SceneRow& row = kScenes[Index(scene)];
  VarnelDisplay_SetLowResolutionMode(1);
  Cutscene_AddSubtitlesInFont(g_outpostSubtitles[Index(scene)], row.subtitles, 3, 0);
  VarnelResFile* library = xres_Open_Resource("outpost.vrf");
  // Both flags are globals that outlive a scene. Scene 180 sets the repeat flag to 1, and a plain
  // scene after it does not touch the flag again, so it is cleared here for either form.
  g_outpostRepeatBackground = 0;
  g_outpostRefreshRequest = 0;
  int32_t plain = 1;
  if (!row.backdrop_bytes) {
    g_outpostFilm = Cutscene_LoadFilm(library, row.film, Outpost_film_NormalCallback);
  } else {
    plain = 0;
    // The buffer must exist before the film is loaded with its callback, because that callback
    // copies actors into it.
    g_outpostBackgroundHandle = xmemhdl_Alloc_Clear_Handle(row.backdrop_bytes, 0);
    // Only the 32000 byte backdrop of scene 180 sets this; the 64000 byte ones leave it at 0 and
    // are drawn once at full height.
    g_outpostRepeatBackground = row.backdrop_bytes == 320 * 100;
    xrect_Clear_Rect(&g_outpostCurrentDirtyRect);
    g_outpostFilm = Cutscene_LoadFilm(library, row.film, Outpost_film_SavedBackgroundCallback);
    xviewadd_Clear_View();
    // Restoring only the dirty area relies on the rest of the picture staying in place from frame
    // to frame, so the views must not be erased.
    xview_Disable_All_View_Erase();
    xcanvas_Invalid_Screen_Diff();
    g_outpostBackgroundActor = Cutscene_AddCustomActor(200, Outpost_user_Background, Outpost_draw_Background);
    g_outpostCloseActor = Cutscene_AddCustomActor(-200, Outpost_user_Close, KsCutscene_DrawCloseOnRefresh);
  }
  xview_Set_View_Update_Function(Outpost_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) Outpost_OpenMusic(library, g_outpostFilm);
  Outpost_LoadSoundEffects();
  KsOutpost_RunView(library, plain);
}

void Outpost_end_View(int32_t) {
  const int scene = Scene();
  // Scene 182 leads to 183, while 185 and unknown scenes lead to the pending medal scene. The
  // medal scene is also the skip target, so skipping any part leaves the whole sequence.
  const ShellScene medal = shipext_Get_Pending_Medal_Scene();
  Cutscene_ExitRule(g_outpostFilm, scene >= 180 && scene < 185 ? scene + 1 : medal, medal, 0);
}

int16_t Outpost_film_NormalCallback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  // A first user word of 50 marks an actor as a sound cue; others keep the update function they
  // have. The actor can be null, hence the test before reading it.
  if (actor && actor->user1 == 50) actor->user_function = Outpost_user_SoundCue;
  return 0;
}

int16_t Outpost_film_SavedBackgroundCallback(VarnelFilm* film, VarnelFilmObject* object) {
  return Cutscene_DirtyFormCallback(film, object, Outpost_film_Actor_To_Background, Outpost_user_DirtyActor,
                                    Outpost_user_SoundCue);
}

int16_t Outpost_film_Actor_To_Background(VarnelActor* actor) {
  // The height has to agree with the allocation in Outpost_Play: with 200 rows, a copy into the
  // half-height buffer could run past its end.
  return Cutscene_ActorToBackground(actor, g_outpostBackgroundHandle, 320, g_outpostRepeatBackground ? 100 : 200);
}

void Outpost_user_Background(VarnelActor*, int32_t view_time) { Cutscene_BeginDirtyFrame(kDirty, view_time); }

void Outpost_user_DirtyActor(VarnelActor* actor, int32_t) {
  Cutscene_AccumulateDirtyOrRequest(kDirty, actor, &g_outpostRefreshRequest);
}

void Outpost_user_Close(VarnelActor* actor, int32_t) {
  Cutscene_CloseDirtyFrameOnRequest(kDirty, actor, g_outpostFilm, &g_outpostRefreshRequest);
}

// The half-height picture fills both halves of the screen: rows above 100
// come from the same rows, rows below from the rows 100 higher.
void Outpost_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                             int16_t refresh) {
  if (!refresh) return;
  const VarnelRect& dirty = g_outpostPreviousDirtyRect;
  if (!g_outpostRepeatBackground) {
    Cutscene_RestoreBackdrop(g_outpostBackgroundHandle, 320, 200, &dirty, 0, 0);
    return;
  }
  // A rectangle that crosses row 100 is handled in two pieces. With top 80 and bottom 130, the
  // upper piece restores rows 80 to 100 and the lower one picture rows 0 to 30, shifted down by
  // 100.
  if (dirty.top < 100) {
    VarnelRect upper = dirty;
    if (upper.bottom > 100) upper.bottom = 100;
    Cutscene_RestoreBackdrop(g_outpostBackgroundHandle, 320, 100, &upper, 0, 0);
  }
  if (dirty.bottom > 100) {
    VarnelRect lower = dirty;
    // The clamp to 0 covers a rectangle that starts in the upper half; one starting at 120 reads
    // from picture row 20.
    lower.top = (int16_t)(lower.top > 100 ? lower.top - 100 : 0);
    lower.bottom = (int16_t)(lower.bottom - 100);
    Cutscene_RestoreBackdrop(g_outpostBackgroundHandle, 320, 100, &lower, 0, 100);
  }
}

void Outpost_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  Cutscene_OpenFilmMusic(&g_outpostMusicState, film, "sendplan", "opmusic.vrf", kScenes[Index(Scene())].music_position,
                         0, Outpost_user_Music);
}

// The music steps back under the decoding and comes back after it.
void Outpost_user_Music(VarnelSound* music, int32_t view_time) {
  // Times are matched by equality, so an entry acts at its own tick and is not sent again
  // afterwards. Scenes 180 to 183 have no entry and leave the volume alone.
  static const struct {
    int16_t scene, time, volume;
  } kFades[] = {{184, 12, 50}, {184, 110, 128}, {185, 30, 64}, {185, 112, 128}};
  const int scene = Scene();
  for (const auto& f : kFades)
    if (f.scene == scene && f.time == view_time) soundext_FadeVolume(music, f.volume, 60);
}

// Only the last scene ends the music; before it runs on into the next.
void Outpost_CloseMusic(void) {
  if (Scene() == 185 && ShellPreferences_GetMusicEnabled())
    g_outpostMusicState.music = Cutscene_FadeOutMusic("sendplan", 300);
}

void Outpost_LoadSoundEffects(void) {
  // Cleared before the preference test: Speak checks for null alone, and pointers left by an
  // earlier scene would otherwise still look playable.
  for (VarnelSound*& s : g_outpostSpeech) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (Scene()) {
    case 181:
      soundext_LoadSfx(43, 0, nullptr, 0);
      break;
    case 182:
    case 183:
      soundext_LoadSfx(49, 0, nullptr, 0);
      break;
    case 184:
      soundext_LoadSfx(49, 0, nullptr, 0);
      // Fills slots 0 to 2, which cues 4, 5 and 6 speak; scene 185 fills slots 0 and 1 for cues 7
      // and 8.
      LoadSpeech(54, 3);
      break;
    case 185:
      soundext_LoadSfx(49, 0, nullptr, 0);
      LoadSpeech(57, 2);
      break;
    default:
      soundext_LoadSfx(41, 0, nullptr, 0);
      soundext_LoadSfx(43, 0, nullptr, 0);
      break;
  }
}

void Outpost_user_SoundCue(VarnelActor* actor, int32_t) {
  if (actor) Outpost_PlaySoundCue(actor->user2);
}

void Outpost_PlaySoundCue(int32_t cue) {
  // The message fades whatever the preference: an effect never loaded is
  // not played and its fade changes nothing.
  if (cue == 9) {
    soundext_Fade_SFX(49, 0, 120);
    return;
  }
  if (!ShellPreferences_GetSfxEnabled()) return;
  // Cues 4 and 7 share slot 0, as 5 and 8 share slot 1; the scene's loading decides what is heard,
  // speech 54 in 184 but 57 in 185.
  switch (cue) {
    case 1: soundext_Play_SFX(49); break;
    case 2: soundext_Play_SFX(43); break;
    case 3: soundext_Play_SFX(41); break;
    case 4: case 7: Speak(0); break;
    case 5: case 8: Speak(1); break;
    case 6: Speak(2); break;
    default: break;
  }
}

int16_t KsOutpost_RunView(VarnelResFile* library, int32_t flag) {
  return KsViewContinuation_RunView(&g_outpostFinish, library, nullptr, flag);
}
