/*
 * Plays the title in scene 7 and a closing crawl in scene 8 from one library and one set of shared
 * g_title statics. The entry resets those statics, adds the actors, starts palette, fade and
 * music, installs the callbacks and hands library and bitmap to the film runner. From then on the
 * view-update callback tests for an exit and steps the clock g_titleFilmTime, while the music
 * callback chooses by scene between a fade and a hand-over to another piece.
 */
#include "dos94/films/dos94_title.h"

#include <cstring>

#include "dos94/films/dos94_film.h"
#include "game98/films/title.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactdelt.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfont.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xpal.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

namespace {

int Scene(void) { return shellext_Get_Cur_Scene(); }

VarnelActor* Delta(VarnelResFile* library, const char* name, int16_t x, int16_t y, int16_t z,
                   VarnelActorUserFunction user) {
  // The stars come from the shell's library, which is null without a shell; the result is then
  // null too.
  if (!library) return nullptr;
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  VarnelActor* actor = xactdelt_Res_Delta_Actor(library, name, &bounds, x, y, z);
  if (actor) actor->user_function = user;
  return actor;
}

}  // namespace

int16_t Dos94_title_Title(ShellContext* shell) {
  VarnelDisplay_SetLowResolutionMode(1);
  VarnelResFile* library = Dos94Film_OpenLibrary("title.vrf");
  if (!library) return 0;
  const int scene = Scene();
  // A tour's crawl: the template's last digit names the tour (1 for the
  // first).
  char name[8];
  std::memcpy(name, g_titleTourParagraphTemplate, sizeof name);
  // Index 6 is the seventh and last character: tour 0 gives '1', tour 2 gives '3'. The eight
  // copied bytes must include the terminator, since the name is used as a string.
  name[6] = (char)('1' + Cutscene_PilotTour());
  g_titleTextHandle = xparagrp_Res_Paragraph(library, scene == 7 ? "title" : name);
  g_titleFont = xfont_Res_Font(library, "helv-20");
  g_titleFadeColorOffset = 0;
  g_titleLogoScaleStep = 12;
  g_titleLogoScaleFraction = 0;
  // Scene 8 starts at 99, past the stretch from 40 to 64 that slow systems jump; both scenes end
  // at 690.
  g_titleFilmTime = scene == 7 ? 0 : 99;
  title_FillScaleTables();
  g_titleTextBitmapHandle = Dos94Film_AllocBackdrop(DOS94_FILM_BACKDROP_BYTES);
  // Only scene 7 fills these two, so they are cleared first lest scene 8 keep pointers from an
  // earlier showing.
  g_titleAlongActor = g_titleFarlightActor = nullptr;
  if (scene == 7) {
    g_titleAlongActor = Delta(library, "prelude", 0, 0, 20, nullptr);
    if (g_titleAlongActor) xactor_Set_Actor_Time(g_titleAlongActor, 0, 38);
    g_titleFarlightActor = Delta(library, "farlight", 30, 32, 20,
                                 Dos94Film_IsSlow(2) ? title_user_Slow_Farlight : title_user_Farlight);
  }
  g_titleStarsActor = Delta(shell ? shell->library : nullptr, "stars-4", 0, 0, 100, title_user_Stars);
  g_titleTextPainterActor = Cutscene_AddCustomActor(10, title_user_Back, Dos94_title_draw_Back);
  g_titleCrawlActor = Cutscene_AddCustomActor(0, title_user_Title, KsTitle_DrawCrawl);
  if (VarnelPalette* palette = xpal_Res_Palette(library, "title")) xpal_Set_Dest_Palette(palette);
  if (shell && shell->palette) xpal_Set_Dest_Palette(shell->palette);
  xfade_Start_Full_Fade(2, 2, 1, 0, 1);
  title_OpenMusic(library, &g_titleFilmTime);
  if (ShellPreferences_GetMusicEnabled() && g_titleMusicState.music)
    xsound_Set_Sound_User_Function(g_titleMusicState.music, Dos94_title_user_Music);
  soundext_RecheckSfxPreference();
  if (scene == 8) FrontendAudio_PlayFile("KestraCD\\music\\farlight.wav", 0);
  xview_Set_View_Update_Function(Dos94_title_end_View);
  xview_Disable_Global_View_Erase();
  // The continuation's end releases the text, the bitmap and the library.
  return Dos94Film_Run(&g_titleFinish, library, 0, &g_titleTextBitmapHandle);
}

void Dos94_title_draw_Back(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (refresh) title_PaintTextLines(2);
}

void Dos94_title_end_View(int32_t) {
  const int scene = Scene();
  ShellScene out = 0;
  // Tested before the clock steps, so reaching 690 counts as the end one view later.
  const int ended = g_titleFilmTime == 690;
  if (scene == 7 ? shellext_Check_Scene_Exit(&out, 10, 26, ended) : shellext_Check_Scene_Exit(&out, 80, 112, ended))
    xerror_Set_Varnel_Exit(out);
  // The value before the step is kept so that only the move from 39 to 40 jumps; it lands on 64
  // and drops 24 counts.
  const int16_t before = g_titleFilmTime;
  title_StepClock();
  // Slow systems skip part of the logo's flight.
  if (before == 39 && g_titleFilmTime == 40 && Dos94Film_IsSlow(2)) g_titleFilmTime = 64;
}

// Scene 8 fades its music out at the event 560. In scene 7 the music hands
// over to the attack music once its parameter 7 leaves -1..64, at most once
// while the program runs, and only when the attack music is loaded.
void Dos94_title_user_Music(VarnelSound* music, int32_t value) {
  if (Scene() == 8) {
    if (value == 560) soundext_FadeVolume(music, 0, 360);
    return;
  }
  const int32_t parameter = soundext_GetMusicParam(music, 7);
  if ((parameter >= -1 && parameter <= 64) || g_titleMusicState.handed_off) return;
  VarnelSound* attack = xsound_Find_Gmid("inattack");
  // Returning before handed_off is set lets a later call try again once the piece is loaded.
  if (!attack) return;
  soundext_SetTriggerContext(music, 1);
  soundext_QueueTriggerCommand(8, attack, 0, 0, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  xsound_Set_Sound_Keep(music);
  xsound_Set_Sound_Keep(attack);
  g_titleMusicState.handed_off = 1;
}
