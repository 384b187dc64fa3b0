/*
 * Runs a 320x200 screen with perspective text, a star picture and, in scene 7, a shrinking logo.
 * title_Title builds the actors and the music and starts the view; from then on title_end_View
 * tests for the exit each frame and then advances the module clock, which times the logo, the view
 * frame and the final fade. Text passes through two stages: lines are painted flat into an
 * off-screen bitmap as they near the screen, then scaled row by row into the canvas. The line
 * arrays are shared by the setup, motion, painting and drawing functions, so title_user_Back has
 * to fill them first.
 */
#include "game98/films/title.h"

#include <cstring>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/slant.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "port/session/varnel.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfont.h"
#include "varnel/xpaint.h"
#include "varnel/xpal.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

int16_t g_titleFilmTime;
int16_t g_titleLineCount;
// Positions and speeds are whole rows plus 4096ths. The position's fraction counts upward travel,
// so when it overflows, y loses one more row.
int16_t g_titleLineY[TITLE_LINES];
int16_t g_titleLineYFraction[TITLE_LINES];
int16_t g_titleLineYVelocity[TITLE_LINES];
int16_t g_titleLineYVelocityFraction[TITLE_LINES];
int16_t g_titleLineBitmapY[TITLE_LINES];
int16_t g_titleLineDrawn[TITLE_LINES];
int16_t g_titleLineActive[TITLE_LINES];
int16_t g_titleScaleSkip[TITLE_SCALE_ENTRIES];
uint16_t g_titleScaleSkipFraction[TITLE_SCALE_ENTRIES];
// One threshold for each row of a text line: the row is drawn only while the line's scale value is
// at least this. The values are scattered, so a receding line loses rows all over its height and
// not from one end.
const int16_t g_titleRowScaleThreshold[20] = {276, 116, 238, 38,  188, 132, 248, 70, 260, 100,
                                              228, 54,  178, 22,  214, 148, 164, 202, 6,  86};
VarnelHandle g_titleTextBitmapHandle;
VarnelHandle g_titleTextHandle;
VarnelFont* g_titleFont;
int16_t g_titleFadeColorOffset;
// Scale taken off the logo per frame. The fraction below counts, in 256ths, towards the next
// lowering of this step.
int16_t g_titleLogoScaleStep;
int16_t g_titleLogoScaleFraction;
VarnelActor* g_titleAlongActor;
VarnelActor* g_titleFarlightActor;
VarnelActor* g_titleStarsActor;
VarnelActor* g_titleTextPainterActor;
VarnelActor* g_titleCrawlActor;
TitleMusicState g_titleMusicState;
const char g_titleTourParagraphTemplate[8] = "todtxt1";

namespace {

constexpr int kBitmapSize = 320 * 200;

int Scene(void) { return shellext_Get_Cur_Scene(); }

// The crawl's font goes with its showing: it was added to the font list at
// every showing and freed only with the framework. A font that is no longer
// listed went with the list and is not ours to free.
void ReleaseText(void) {
  KsViewContinuation_FreeHandle(&g_titleTextBitmapHandle);
  if (g_titleTextHandle > 0) xparagrp_Free_Paragraph(g_titleTextHandle);
  g_titleTextHandle = 0;
  if (g_titleFont && xfont_Remove_Font_From_System(g_titleFont)) xfont_Free_Font(g_titleFont);
  g_titleFont = nullptr;
}

// First step: erase on again, close the music (which may push a wait);
// second step: release the text and the library, leave the viewport.
VarnelTaskStepResult Finish(KsViewContinuation* state) {
  if (state->step == 0) {
    xview_Enable_Global_View_Erase();
    xview_Clear_View_Update_Function();
    state->flag = 1;
    state->step = 1;
    title_CloseMusic();
    // The step is already 1, so the next call goes on to the release below.
    return VARNEL_TASK_WAIT;
  }
  soundext_ResetEnabledSfxCache();
  if (state->library) {
    xview_Clear_View_Update_Function();
    ReleaseText();
    xres_Close_Resource(state->library);
    // The null library also tells Release that the text is gone, so that it is not released twice.
    state->library = nullptr;
  }
  VarnelDisplay_SetLowResolutionMode(0);
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  // Undoes the narrower frame that title_StepClock sets at time 100.
  xview_Set_View_Frame(0, &bounds);
  xview_Set_View_Pos(0, 0, 0);
  return VARNEL_TASK_DONE;
}

void Release(KsViewContinuation* state) {
  if (state->library) ReleaseText();
}

VarnelActor* Delta(VarnelResFile* library, const char* name, int16_t x, int16_t y, int16_t z) {
  if (!library) return nullptr;
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  return xactdelt_Res_Delta_Actor(library, name, &bounds, x, y, z);
}

}  // namespace

const KsFilmFinish g_titleFinish = {nullptr, nullptr, 0, KS_SFX_KEEP, KS_VIEW_KEEP, 0, -1, 0, -1, 0,
                                    {nullptr, nullptr}, Finish, Release};

void title_FillScaleTables(void) {
  for (int k = 1; k < TITLE_SCALE_ENTRIES; ++k) {
    // Shrinking a 320-pixel row to k pixels advances 320/k source pixels for each one drawn: the
    // whole part less one goes here, the rest in 65536ths below. For k = 150 that is 2 and 20/150,
    // stored as 1 and 8738. Entry 0 is set apart because it would divide by zero.
    g_titleScaleSkip[k] = (int16_t)(320 / k - 1);
    g_titleScaleSkipFraction[k] = (uint16_t)(((320 % k) * 65536) / k);
  }
  g_titleScaleSkip[0] = 0;
  g_titleScaleSkipFraction[0] = 0;
}

void title_Title(ShellContext* shell) {
  VarnelDisplay_SetLowResolutionMode(1);
  VarnelResFile* library = xres_Open_Resource("title.vrf");
  const int scene = Scene();
  char name[8];
  std::memcpy(name, g_titleTourParagraphTemplate, sizeof name);
  // Replaces the template's digit: tour 0 gives "todtxt1", tour 4 "todtxt5". There is room for one
  // digit only, so the tour must stay below 9.
  name[6] = (char)('1' + Cutscene_PilotTour());
  g_titleTextHandle = library ? xparagrp_Res_Paragraph(library, scene == 7 ? "title" : name) : 0;
  g_titleFont = library ? xfont_Res_Font(library, "helv-20") : nullptr;
  g_titleFadeColorOffset = 0;
  g_titleLogoScaleFraction = 0;
  g_titleLogoScaleStep = 12;
  // Scene 8 has no logo, so its clock starts just before 100, where title_StepClock still gets to
  // set the crawl's view frame.
  g_titleFilmTime = scene == 7 ? 0 : 99;
  title_FillScaleTables();
  g_titleTextBitmapHandle = xmemhdl_Alloc_Clear_Handle(kBitmapSize, 0);
  // Scene 8 does not create these two, so pointers from an earlier showing must not remain.
  g_titleAlongActor = g_titleFarlightActor = nullptr;
  if (scene == 7) {
    g_titleAlongActor = Delta(library, "prelude", 0, 0, 20);
    if (g_titleAlongActor) xactor_Set_Actor_Time(g_titleAlongActor, 0, 38);
    g_titleFarlightActor = Delta(library, "farlight", 30, 32, 20);
    if (g_titleFarlightActor) g_titleFarlightActor->user_function = title_user_Farlight;
  }
  g_titleStarsActor = Delta(shell ? shell->library : nullptr, "stars-4", 0, 0, 100);
  if (g_titleStarsActor) g_titleStarsActor->user_function = title_user_Stars;
  g_titleTextPainterActor = Cutscene_AddCustomActor(10, title_user_Back, title_draw_Back);
  g_titleCrawlActor = Cutscene_AddCustomActor(0, title_user_Title, KsTitle_DrawCrawl);
  if (VarnelPalette* palette = library ? xpal_Res_Palette(library, "title") : nullptr) xpal_Set_Dest_Palette(palette);
  if (shell && shell->palette) xpal_Set_Dest_Palette(shell->palette);
  xfade_Start_Full_Fade(2, 2, 1, 0, 1);
  title_OpenMusic(library, &g_titleFilmTime);
  soundext_RecheckSfxPreference();
  if (scene != 7) FrontendAudio_PlayFile("KestraCD\\music\\farlight.wav", 0);
  xview_Set_View_Update_Function(title_end_View);
  xview_Disable_Global_View_Erase();
  KsTitle_RunView(library);
}

void title_user_Back(VarnelActor*, int32_t view_time) {
  if (view_time != 0) return;
  // Both starts lie below the last screen row, 199. Scene 7 begins 99 rows lower, which keeps the
  // text away while the logo recedes.
  const int16_t start = Scene() == 7 ? 300 : 201;
  for (int i = 0; i < TITLE_LINES; ++i) {
    g_titleLineY[i] = (int16_t)(start + 28 * i);
    g_titleLineYFraction[i] = 0;
    g_titleLineYVelocity[i] = 1;
    g_titleLineYVelocityFraction[i] = 0;
    g_titleLineActive[i] = 1;
    g_titleLineDrawn[i] = 0;
    g_titleLineBitmapY[i] = (int16_t)((20 * i) % 200);
  }
  g_titleLineCount = TITLE_LINES;
}

// Paints the crawl's lines not yet painted into the text bitmap, in one
// font: the 1998 crawl's and the DOS crawl's differ only there.
void title_PaintTextLines(int16_t font) {
  if (g_titleTextBitmapHandle <= 0) return;
  uint8_t* pixels = static_cast<uint8_t*>(xmemhdl_Lock_Handle(g_titleTextBitmapHandle));
  if (!pixels) return;
  uint8_t* old_pixels = nullptr;
  VarnelRect old_clip;
  int16_t old_width = 0, old_height = 0;
  // Text calls draw into the bitmap until the pop below restores the old canvas, so the handle
  // must stay locked that long.
  xcanvas_Push_Canvas(&old_pixels, pixels, &old_clip, &old_width, &old_height, 320, 200, 0);
  for (int i = 0; i < g_titleLineCount && i < TITLE_LINES; ++i) {
    // Waiting until the line is about to enter keeps it from overwriting a slot that an earlier
    // line still shows.
    if (g_titleLineDrawn[i] || g_titleLineY[i] > 200) continue;
    VarnelRect slot;
    xrect_Set_Rect(&slot, 0, g_titleLineBitmapY[i], 320, (int16_t)(g_titleLineBitmapY[i] + 20));
    // The slot may hold the text of the line ten places earlier.
    xpaint_Paint_Clipped_Rect(&slot, 0);
    char text[256] = "";
    if (g_titleTextHandle > 0) xparagrp_Get_Paragraph_String(g_titleTextHandle, text, sizeof text, 0, (int16_t)i);
    xfont_Print_Centered_Text(text, &slot, font, 15);
    g_titleLineDrawn[i] = 1;
  }
  xcanvas_Pop_Canvas(old_pixels, &old_clip, old_width, old_height);
  xmemhdl_Unlock_Handle(g_titleTextBitmapHandle);
}

void title_draw_Back(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t dirty) {
  if (dirty) title_PaintTextLines(4);
}

void title_user_Title(VarnelActor*, int32_t) {
  for (int i = 0; i < g_titleLineCount && i < TITLE_LINES; ++i) {
    if (!g_titleLineActive[i]) continue;
    int fraction = g_titleLineYFraction[i] + g_titleLineYVelocityFraction[i];
    int y = g_titleLineY[i];
    if (fraction > 4095) {
      fraction -= 4096;
      y -= 1;
    }
    y -= g_titleLineYVelocity[i];
    g_titleLineYFraction[i] = (int16_t)fraction;
    g_titleLineY[i] = (int16_t)y;
    // Below the screen a line rises one row per frame. From y 199 on it loses 16/4096 of speed per
    // frame, so it covers about 127 more rows in 256 frames, and goes inactive near y 72 when no
    // speed is left.
    if (y > 199) continue;
    int velocity_fraction = g_titleLineYVelocityFraction[i] - 16;
    if (velocity_fraction < 0) {
      if (g_titleLineYVelocity[i] <= 0) {
        g_titleLineActive[i] = 0;
        continue;
      }
      velocity_fraction += 4096;
      g_titleLineYVelocity[i] -= 1;
    }
    g_titleLineYVelocityFraction[i] = (int16_t)velocity_fraction;
  }
}

void title_draw_Title(int16_t, int16_t, int16_t dirty) {
  if (!dirty || g_titleTextBitmapHandle <= 0) return;
  const uint8_t* mask = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(g_titleTextBitmapHandle));
  if (!mask) return;
  for (int i = 0; i < g_titleLineCount && i < TITLE_LINES; ++i) {
    if (!g_titleLineActive[i]) continue;
    const int y = g_titleLineY[i];
    // Twice the height above the vanishing row 40, less one once the line is half a row further
    // up. This finer value makes rows drop out at half-row steps.
    const int v = 2 * y - 80 - (g_titleLineYFraction[i] >= 2048 ? 1 : 0);
    int j = y, k = 2 * y - 80;
    for (int l = 0; l < 20; ++l) {
      // A dropped row advances neither j nor k, so the rows that remain close up without gaps. At
      // y 120 with no fraction v is 160, and ten of the twenty rows are drawn.
      if (g_titleRowScaleThreshold[l] > v) continue;
      // k is both the width in pixels and the index into the scale tables, so it must stay between
      // 1 and 320; rows past the canvas bottom are left out. At row 120 k is 160, drawn from
      // column 80.
      if (j <= 199 && k != 0 && k > 0 && k < TITLE_SCALE_ENTRIES) {
        // The colour index falls with height, from 175 at row 199 towards 96. The closing fade
        // subtracts its offset, and the floor of 96 keeps the index inside that range.
        int colour = ((j - 40) >> 1) + 96 - g_titleFadeColorOffset;
        if (colour < 96) colour = 96;
        slant_Scale_Line(mask, kBitmapSize, 0, g_titleLineBitmapY[i] + l, g_titleScaleSkip[k],
                         g_titleScaleSkipFraction[k], 160 - (k >> 1), j, k, (uint8_t)colour);
      }
      j += 1;
      k += 2;
    }
  }
  xmemhdl_Unlock_Handle(g_titleTextBitmapHandle);
}

// The crawl scales its lines straight into the canvas, past the actor
// drawing that reports what it drew: its band (rows 40 to 199, where lines
// are drawn and where last frame's lines are painted over) is reported
// here, or the lines stayed in the canvas and the screen kept showing the
// picture under them.
void KsTitle_DrawCrawl(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t x, int16_t y, int16_t dirty) {
  title_draw_Title(x, y, dirty);
  if (!dirty) return;
  VarnelRect band;
  xrect_Set_Rect(&band, 0, 40, 320, 200);
  xdirty_Dirty_Rect(&band);
}

void title_user_Stars(VarnelActor* actor, int32_t view_time) {
  if (Scene() != 7) {
    // Without a logo actor nothing else would start the music in this scene; in scene 7
    // title_user_Farlight does it at time 39.
    if (view_time == 0) title_StartMusic();
    return;
  }
  const int t = g_titleFilmTime;
  if (t == 0) xactor_Hide_Actor(actor);
  if (t == 38) xfade_Start_Full_Fade(2, 2, 1, 0, 1);
  if (t == 39) xactor_Show_Actor(actor);
}

namespace {
// One frame of the logo's shrinking at clock time t (t > 0).
void ShrinkFarlight(VarnelActor* actor, int t) {
  int16_t sx = (int16_t)(actor->scale_x - g_titleLogoScaleStep), sy = (int16_t)(actor->scale_y - g_titleLogoScaleStep);
  // The scale is held at 1 or more, since the step is also subtracted in the frames before the
  // logo appears.
  xactor_Set_Actor_Scale(actor, sx <= 0 ? 1 : sx, sy <= 0 ? 1 : sy);
  // Sixty frames of 48/256 bring the step from 12 down to 1, so the logo recedes more and more
  // slowly.
  if (t >= 40 && t <= 99) {
    if (g_titleLogoScaleFraction + 48 <= 255) {
      g_titleLogoScaleFraction += 48;
    } else {
      g_titleLogoScaleFraction -= 208;
      g_titleLogoScaleStep -= 1;
    }
  }
}
}  // namespace

void title_user_Farlight(VarnelActor* actor, int32_t) {
  const int t = g_titleFilmTime;
  if (t == 0) xactor_Hide_Actor(actor);
  if (t == 84) {
    // Source and destination both start from the palette on screen, so only the colours blacked
    // out next change during the fade.
    xpal_Set_Source_Palette(xpal_Get_Screen_Palette());
    xpal_Set_Dest_Palette(xpal_Get_Screen_Palette());
    xpal_Set_Dest_Pal_Color(81, 96, 0, 0, 0);
    xfade_Start_Full_Fade(2, 5, 1, 0, 0);
  }
  if (t == 39) {
    xactor_Show_Actor(actor);
    // Replaces whatever the earlier frames did to the scale. The call below still shrinks it in
    // this same frame, from 460 to 448.
    xactor_Set_Actor_Scale(actor, 460, 460);
    title_StartMusic();
  }
  if (t != 0) ShrinkFarlight(actor, t);
  if (t == 100) xactor_Hide_Actor(actor);
}

// On slow systems the title's clock jumps from 40 to 64: the frames it
// skips still shrink the logo, all at once, so that it reaches the size
// and speed it has at full speed.
void title_user_Slow_Farlight(VarnelActor* actor, int32_t view_time) {
  if (actor && g_titleFilmTime == 64)
    for (int t = 40; t < 64; ++t) ShrinkFarlight(actor, t);
  title_user_Farlight(actor, view_time);
}

void title_OpenMusic(VarnelResFile*, int16_t* owner) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  g_titleMusicState.owner = owner;
  if (VarnelSound* logo = xsound_Find_Gmid("logo")) soundext_FadeVolume(logo, 0, 120);
  g_titleMusicState.music = Cutscene_LoadMusic("farlight", "tlmusic.vrf");
  if (g_titleMusicState.music) xsound_Set_Sound_User_Function(g_titleMusicState.music, title_user_Music);
  // Loaded ahead so that title_user_Music can find it by name when the title music is to hand
  // over.
  if (Scene() == 7) Cutscene_LoadMusic("inattack", "inmusic.vrf");
}

void title_StartMusic(void) {
  if (!ShellPreferences_GetMusicEnabled() || !g_titleMusicState.music) return;
  if (Scene() == 8) {
    // The volume is set to zero before the start, so the fade rises from silence.
    soundext_SetVolume(g_titleMusicState.music, 0);
    soundext_FadeVolume(g_titleMusicState.music, 127, 240);
  }
  soundext_Start_Resource_Sound(g_titleMusicState.music);
}

void title_user_Music(VarnelSound* music, int32_t view_time) {
  if (Scene() != 7) {
    if (view_time == 560) soundext_FadeVolume(music, 0, 360);
    return;
  }
  if (view_time == 640) soundext_FadeVolume(music, 0, 360);
  // The flag lets the hand-over be queued only once, although this runs again while the parameter
  // stays above 64.
  if (g_titleMusicState.handed_off || soundext_GetMusicParam(music, 7) <= 64) return;
  VarnelSound* attack = xsound_Find_Gmid("inattack");
  soundext_SetTriggerContext(music, 1);
  soundext_QueueTriggerCommand(8, attack, 0, 0, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  xsound_Set_Sound_Keep(music);
  if (attack) xsound_Set_Sound_Keep(attack);
  g_titleMusicState.handed_off = 1;
}

void title_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled() || Scene() != 7) return;
  if (!shellext_Is_Sudden_Scene_End() && !xerror_Is_Varnel_Exit()) return;
  VarnelSound* closing = Cutscene_LoadMusic("kludge", "tlmusic.vrf");
  if (!closing) return;
  soundext_Start_Resource_Sound(closing);
  KsTitle_WaitForMusic(closing);
}

void title_end_View(int32_t) {
  const int scene = Scene();
  // The clock stops at 690, so this stays true on later frames too.
  const int ended = g_titleFilmTime == 690;
  ShellScene out = 0;
  // In intro playback only the end of the clock leaves the scene; the usual exit check is not
  // made.
  if (scene == 7 && Cutscene_IntroPlayback()) {
    if (ended) xerror_Set_Varnel_Exit(10);
  } else if (scene == 7 ? shellext_Check_Scene_Exit(&out, 10, 26, ended)
                        : shellext_Check_Scene_Exit(&out, 80, 112, ended)) {
    xerror_Set_Varnel_Exit(out);
  }
  // Stepping comes after the test, so an end reached here is acted on in the next frame.
  title_StepClock();
}

void title_StepClock(void) {
  if (g_titleFilmTime == 100) {
    VarnelRect frame;
    // Cuts the view to rows 70 to 199. The view position moves down by the same 70, so the picture
    // stays where it was.
    xrect_Set_Rect(&frame, 0, 70, 320, 200);
    xview_Set_View_Frame(0, &frame);
    xview_Set_View_Pos(0, 0, 70);
  }
  if (g_titleFilmTime > 619) {
    // Adds one on odd times only, 35 in all from 621 to 689.
    if (g_titleFilmTime & 1) g_titleFadeColorOffset += 1;
    if (g_titleFilmTime == 689) {
      for (int16_t& active : g_titleLineActive) active = 0;
      g_titleFilmTime = 690;
    } else if (g_titleFilmTime < 690) {
      g_titleFilmTime += 1;
    }
  } else {
    g_titleFilmTime += 1;
  }
}

int16_t KsTitle_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&g_titleFinish, library, nullptr, 0);
}
