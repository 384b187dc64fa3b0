// The title (scene 7) and the tour crawl (scene 8) on the 320x200 viewport:
// a caption picture and the game logo receding into the stars (scene 7
// only), then eighteen lines of text rising from below and crawling away
// in perspective. No film resource: every element is an actor driven by
// the module clock. Scene 7 leads to the first intro film (10), scene 8 to
// the departure film (80).
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"

struct VarnelActor;
struct VarnelFont;
struct VarnelRect;
struct VarnelResFile;
struct VarnelSound;

enum : int { TITLE_LINES = 18, TITLE_SCALE_ENTRIES = 321 };

struct TitleMusicState {
  int16_t* owner;       // the module clock, stored by the music opener
  VarnelSound* music;   // the title music
  uint32_t handed_off;  // 1 once the attack music was queued
};

extern int16_t g_titleFilmTime;
extern int16_t g_titleLineCount;
extern int16_t g_titleLineY[TITLE_LINES];
extern int16_t g_titleLineYFraction[TITLE_LINES];
extern int16_t g_titleLineYVelocity[TITLE_LINES];
extern int16_t g_titleLineYVelocityFraction[TITLE_LINES];
extern int16_t g_titleLineBitmapY[TITLE_LINES];
extern int16_t g_titleLineDrawn[TITLE_LINES];
extern int16_t g_titleLineActive[TITLE_LINES];
extern int16_t g_titleScaleSkip[TITLE_SCALE_ENTRIES];
extern uint16_t g_titleScaleSkipFraction[TITLE_SCALE_ENTRIES];
extern const int16_t g_titleRowScaleThreshold[20];
extern VarnelHandle g_titleTextBitmapHandle;
extern VarnelHandle g_titleTextHandle;
extern VarnelFont* g_titleFont;
extern int16_t g_titleFadeColorOffset;
extern int16_t g_titleLogoScaleStep;
extern int16_t g_titleLogoScaleFraction;
extern VarnelActor* g_titleAlongActor;
extern VarnelActor* g_titleFarlightActor;
extern VarnelActor* g_titleStarsActor;
extern VarnelActor* g_titleTextPainterActor;
extern VarnelActor* g_titleCrawlActor;
extern TitleMusicState g_titleMusicState;
extern const char g_titleTourParagraphTemplate[8];
extern const KsFilmFinish g_titleFinish;

void title_Title(ShellContext* shell);
void title_FillScaleTables(void);
void title_OpenMusic(VarnelResFile* library, int16_t* owner);
void title_StartMusic(void);
void title_CloseMusic(void);
void title_user_Back(VarnelActor* actor, int32_t view_time);
void title_PaintTextLines(int16_t font);
void title_draw_Back(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x, int16_t y,
                     int16_t dirty);
void title_user_Title(VarnelActor* actor, int32_t view_time);
void title_draw_Title(int16_t x, int16_t y, int16_t dirty);
void KsTitle_DrawCrawl(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x, int16_t y,
                       int16_t dirty);
void title_user_Stars(VarnelActor* actor, int32_t view_time);
void title_user_Farlight(VarnelActor* actor, int32_t view_time);
void title_user_Slow_Farlight(VarnelActor* actor, int32_t view_time);
void title_user_Music(VarnelSound* music, int32_t view_time);
void title_end_View(int32_t view_time);
// The clock's step after the exit test: the crawl's view frame from time
// 100, the fade from 620 and the end at 690.
void title_StepClock(void);
int16_t KsTitle_RunView(VarnelResFile* library);
