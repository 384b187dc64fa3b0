/*
 * Plays the film of scene 27 and those of scenes 310 to 313, with a caption and speech chosen by
 * comparing the chosen training level with the course level. The film callback copies picture
 * actors into a backdrop, and one of them can stay in the film to draw that backdrop at its own
 * moving position. Other film actors shake by a pixel or trigger speech. A callback on the film's
 * music follows the film's frame number to control the hangar music that is already playing.
 */
#include "game98/films/b1b640.h"

#include <cstring>
#include <initializer_list>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "game98/world/flight.h"
#include "port/legacy/crt_random.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

VarnelFilm* g_b1b640Film;
VarnelHandle g_b1b640BackgroundHandle;
VarnelActor* g_b1b640CloseActor;
int16_t g_b1b640CaptionVariant;
// Slot 0 holds the line common to the variants, slots 1 and 2 those of the chosen one.
VarnelSound* g_b1b640Speech[3];
VarnelSound* g_b1b640Music;
VarnelFilm* g_b1b640MusicFilm;
VarnelSound* g_b1b640HangarMusic;
const char g_b1b640MusicName[] = "trofight";
const char g_b1b640MusicFilename[] = "bl1music.vrf";
const char g_b1b640HangarMusicName[] = "hangar";
const char g_b1b640DigitalMusicPath[] = "KestraCD\\music\\trofight.wav";
// An entry is two halves of 40 bytes. A half that fills its 40 bytes needs no terminator, as
// ShowCaption bounds both lengths.
char g_b1b640Captions[4][80];
const char g_b1b640CaptionSeparator[] = " ";
// Read in pairs with the table below: index 0 is no offset, index 5 is one pixel left and one up.
const int16_t g_b1b640JitterX[8] = {0, 1, -1, 0, 1, -1, 0, 1};
const int16_t g_b1b640JitterY[8] = {0, 0, 1, -1, 1, -1, 1, -1};
const KsFilmFinish g_b1b640Finish = {B1b640_CloseMusic, nullptr, 0, KS_SFX_RECHECK, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                     {&g_b1b640BackgroundHandle, nullptr}, nullptr, nullptr};

namespace {

constexpr uint32_t kDeltType = ('D' << 24) | ('E' << 16) | ('L' << 8) | 'T';
// The framework keeps only a pointer to a subtitle's text.
char s_captionText[82];

int Scene(void) { return shellext_Get_Cur_Scene(); }

const char* FilmName(int scene) {
  switch (scene) {
    case 310: return "tendt_f";
    case 311: return "tendk_f";
    case 312: return "tendp_f";
    case 313: return "tendd_f";
    default: return "formup";
  }
}

int16_t CaptionColour(int scene) {
  switch (scene) {
    case 310: return 249;
    case 311: return 7;
    case 312: return 135;
    case 313: return 118;
    default: return 248;
  }
}

void ShowCaption(int scene, int16_t variant) {
  const char* entry = g_b1b640Captions[variant & 3];
  const size_t first = strnlen(entry, 40), second = strnlen(entry + 40, 40);
  if (!first && !second) return;
  std::memcpy(s_captionText, entry, first);
  size_t n = first;
  // The separator is one byte, so the longest text is 40 + 1 + 40 characters plus the terminator,
  // which fills the 82-byte buffer exactly.
  std::memcpy(s_captionText + n, g_b1b640CaptionSeparator, 1);
  n += 1;
  std::memcpy(s_captionText + n, entry + 40, second);
  s_captionText[n + second] = 0;
  xfade_AddTimedText(s_captionText, 10, 50, 3, 50, 440, CaptionColour(scene));
}

}  // namespace

int16_t B1b640_CaptionVariant(int scene, int chosen, int level) {
  if (scene == 27) return 0;
  // With course level 5, a chosen value of 2 gives variant 2, since 3 is below 5, while 4 gives
  // variant 1. With course level 8, a chosen value of 2 gives variant 3.
  if (chosen + 1 < level) return level > 6 ? 3 : 2;
  return 1;
}

void B1b640_Play(ShellContext*) {
  const int scene = Scene();
  // One variant selects both the caption and the speech, so the two stay matched.
  g_b1b640CaptionVariant =
      B1b640_CaptionVariant(scene, shipext_Get_Train_Level(), g_missionRuntimeState.courseLevel);
  ShowCaption(scene, g_b1b640CaptionVariant);
  VarnelResFile* library = xres_Open_Resource("b1b_640.vrf");
  g_b1b640BackgroundHandle = xmemhdl_Alloc_Clear_Handle(640 * 480, 0);
  g_b1b640Film = Cutscene_LoadFilm(library, FilmName(scene), B1b640_film_Callback);
  g_b1b640CloseActor = Cutscene_AddCustomActor(-200, B1b640_user_Close, KsCutscene_DrawClose);
  xview_Set_View_Update_Function(B1b640_end_View);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (ShellPreferences_GetMusicEnabled()) B1b640_OpenMusic(library, g_b1b640Film);
  B1b640_OpenSounds(library, g_b1b640Film, g_b1b640CaptionVariant);
  if (scene != 27) FrontendAudio_PlayFile(g_b1b640DigitalMusicPath, 0);
  KsB1b640_RunView(library);
}

void B1b640_end_View(int32_t) {
  // Scenes 310 to 312 lead to 290 to 292, but 313 leads to 296.
  switch (Scene()) {
    case 27: Cutscene_ExitRule(g_b1b640Film, 20, 26, 0); break;
    case 310: Cutscene_ExitRule(g_b1b640Film, 290, 115, 0); break;
    case 311: Cutscene_ExitRule(g_b1b640Film, 291, 115, 0); break;
    case 312: Cutscene_ExitRule(g_b1b640Film, 292, 115, 0); break;
    case 313: Cutscene_ExitRule(g_b1b640Film, 296, 115, 0); break;
    default: break;
  }
}

int16_t B1b640_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  switch (actor->user1) {
    case 20:
      // The picture is copied while the actor still has its own draw function. With user2 at 0
      // that copy is the whole job; with 1 the actor stays, and its draw function is replaced by
      // one that lays out the backdrop around its position.
      B1b640_film_Actor_To_Background(actor);
      if (actor->user2 == 0) return 1;
      if (actor->user2 == 1) actor->draw_function = B1b640_draw_Background;
      break;
    case 50:
      actor->user_function = B1b640_user_Sound;
      break;
    case 10:
      actor->user_function = B1b640_user_Jitter;
      actor->draw_function = B1b640_draw_Jitter;
      break;
    default:
      break;
  }
  return 0;
}

int16_t B1b640_film_Actor_To_Background(VarnelActor* actor) {
  return Cutscene_ActorToBackground(actor, g_b1b640BackgroundHandle, 640, 480);
}

// The jitter index lives in the actor's tag word, which the framework zeroes
// when the actor joins it.
void B1b640_user_Jitter(VarnelActor* actor, int32_t view_time) {
  if (!actor) return;
  // The index returns to 0 when its parity equals that of the view time; otherwise a random one
  // from 0 to 7 is taken. At time 8 an index of 6 falls back to 0, while 5 is replaced by a random
  // one. A user2 of 0 holds the actor still.
  if (actor->user2 == 0 || (actor->tag & 1) == (view_time & 1))
    actor->tag = 0;
  else
    actor->tag = (int16_t)(KsCrtRandom_Next() & 7);
}

void B1b640_draw_Jitter(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                        int16_t y, int16_t refresh) {
  if (!actor) return;
  const int index = actor->tag & 7;
  // The offset goes into the coordinates passed on and not into the actor, so the shaking does not
  // add up to a drift.
  const int16_t jx = (int16_t)(x + g_b1b640JitterX[index]), jy = (int16_t)(y + g_b1b640JitterY[index]);
  if (actor->type == kDeltType)
    xactdelt_Draw_Delta_Actor(actor, view_frame, clip, jx, jy, refresh);
  else
    xactanim_Draw_Anim_Actor(actor, view_frame, clip, jx, jy, refresh);
}

void Cutscene_DrawTiledBackdrop(VarnelHandle backdrop, int16_t pitch, int16_t height, const VarnelActor* actor) {
  // The actor's position, which must not be null, is the origin of a grid with steps of 320 and
  // 200. A coordinate that is not negative is pulled back one step, so the first copy starts left
  // of or above the origin: at (100, -50) the copies start at columns -220 and 100 and at rows -50
  // and 150.
  const int16_t x0 = actor->x >= 0 ? (int16_t)(actor->x - 320) : actor->x;
  const int16_t y0 = actor->y >= 0 ? (int16_t)(actor->y - 200) : actor->y;
  VarnelRect source;
  xrect_Set_Rect(&source, 0, 0, pitch, height);
  for (int16_t dy : {y0, (int16_t)(y0 + 200)})
    for (int16_t dx : {x0, (int16_t)(x0 + 320)}) Cutscene_RestoreBackdrop(backdrop, pitch, height, &source, dx, dy);
}

void B1b640_draw_Background(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                            int16_t refresh) {
  if (!refresh || !actor) return;
  Cutscene_DrawTiledBackdrop(g_b1b640BackgroundHandle, 640, 480, actor);
}

void B1b640_user_Close(VarnelActor* actor, int32_t) {
  if (actor) actor->user1 = (int16_t)Cutscene_FilmEnded(g_b1b640Film);
}

void B1b640_user_Sound(VarnelActor* actor, int32_t) {
  if (actor) B1b640_PlaySoundCue(actor->user2);
}

void B1b640_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  g_b1b640MusicFilm = film;
  // The hangar music is marked to be kept before the film's own piece is requested. It may be
  // absent, and the callback then skips the volume changes.
  g_b1b640HangarMusic = xsound_Find_Gmid(g_b1b640HangarMusicName);
  if (g_b1b640HangarMusic) xsound_Set_Sound_Keep(g_b1b640HangarMusic);
  g_b1b640Music = Cutscene_FindOrStartMusic(g_b1b640MusicName, g_b1b640MusicFilename, -1, 0);
  if (g_b1b640Music) xsound_Set_Sound_User_Function(g_b1b640Music, B1b640_MusicCallback);
}

// The hangar music is lowered under the speech and restored; without
// effects there is no speech and no ducking.
void B1b640_MusicCallback(VarnelSound*, int32_t) {
  if (!g_b1b640MusicFilm) return;
  const int frame = g_b1b640MusicFilm->current_frame;
  if (frame == 30) {
    // Looked up again because the piece may have ended since the scene opened; a null result also
    // cancels the restore at frame 40.
    g_b1b640HangarMusic = xsound_Find_Gmid(g_b1b640HangarMusicName);
    if (g_b1b640HangarMusic) soundext_SetHook(g_b1b640HangarMusic, 0, 2, 0);
  } else if ((frame == 10 || frame == 40) && ShellPreferences_GetSfxEnabled() && g_b1b640HangarMusic) {
    soundext_FadeVolume(g_b1b640HangarMusic, frame == 10 ? 84 : 128, 120);
  }
}

void B1b640_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled() || Scene() == 27) return;
  if (VarnelSound* music = xsound_Find_Gmid(g_b1b640MusicName)) soundext_FadeVolume(music, 0, 120);
}

VarnelSound* B1b640_OpenSounds(VarnelResFile*, VarnelFilm*, int16_t variant) {
  for (VarnelSound*& s : g_b1b640Speech) s = nullptr;
  if (!ShellPreferences_GetSfxEnabled()) return nullptr;
  static const int16_t kLines[4][2] = {{45, -1}, {48, 49}, {50, 51}, {52, 53}};
  g_b1b640Speech[0] = soundext_LoadSpeech(44, 0, nullptr);
  VarnelSound* last = g_b1b640Speech[0];
  for (int i = 0; i < 2; ++i) {
    const int16_t line = kLines[variant & 3][i];
    if (line < 0) break;
    g_b1b640Speech[1 + i] = soundext_LoadSpeech(line, 1 + i, nullptr);
    last = g_b1b640Speech[1 + i];
  }
  return last;
}

void B1b640_PlaySoundCue(int32_t cue) {
  if (cue < 1 || cue > 3 || !ShellPreferences_GetSfxEnabled()) return;
  // Cue 1 plays slot 0. An unfilled slot is null, so cue 3 is silent in variant 0.
  if (g_b1b640Speech[cue - 1]) soundext_Start_Resource_Voice(g_b1b640Speech[cue - 1]);
}

int16_t KsB1b640_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_b1b640Finish, library, nullptr, 0);
}
