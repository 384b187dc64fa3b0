/*
 * Drives a looping presentation from one shared counter, g_trainingPresentationFrame, which the
 * code here changes only on a press. Build creates the actors and hangs callbacks on them. The
 * user functions compare the counter with the item ranges and craft cues to show, hide or move
 * actors, and the draw functions turn each actor's mode and count into text and strips. The craft
 * and the data panel are coupled through s_monitor: a craft's cue opens the panel, and the panel's
 * update then slides that craft. Reset has to come before Build and before the background and
 * screen pointers are filled in, since it clears them all.
 */
#include "dos94/frontend/dos94_trainmon.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dos94/frontend/dos94_tourdesk.h"
#include "game98/frontend/combat.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/train.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xrect.h"
#include "varnel/xview.h"

// Teslin, Kestra, Palisk: start position, slide speed; shown, panel, panel
// closed.
const Dos94TrainCraftCue g_dos94TrainCraftCues[DOS94_TRAIN_PRESENTED] = {
    {"tesln", 1, 8, 3, 292, 327, 427},
    {"kestr", 1, 2, 4, 453, 506, 606},
    {"palsk", 19, 14, 7, 633, 680, 780},
};

namespace {

// Off has to stay 0, because Mode gives 0 for a missing actor and callers then treat it as hidden.
// The text actors use only Off and In; the data panel runs through all five.
enum : int { kModeOff = 0, kModeIn = 1, kModeText = 2, kModeOut = 3, kModeDone = 4 };
// The first and last frame of each item after NONE.
const int32_t kFirst[6] = {4, 148, 292, 453, 633, 807};
// Entry i closes the range opened by kFirst[i], with four idle frames before the next one, such as
// 144 to 147. The values must keep rising, as the skip search takes the first that fits.
const int32_t kLast[6] = {143, 287, 448, 628, 802, 946};
// The monitor's frame as the room opens, above the screen, and where it
// comes to rest after sliding down 4 rows a frame for 34 frames.
const VarnelRect kMonitorStart = {-114, 74, -9, 246};
const int16_t kTextWidth = 173, kTextHeight = 109;

// Any pointer here may be null when a library or an actor is missing, so the code tests them
// before use.
Dos94TrainMonitor s_monitor;

int16_t Mode(const VarnelActor* a) { return a ? a->user1 : 0; }

// The counter is always set along with the mode, so that a new mode never starts from the count of
// the old one.
void SetMode(VarnelActor* a, int16_t mode, int16_t counter) {
  if (!a) return;
  a->user1 = mode;
  a->user2 = counter;
}

// A typed line, with the typing loop running while characters are due: a
// space next or after it pauses the loop.
void TypeLine(const char* text, int16_t font, int x, int y, int n) {
  const int length = text ? (int)std::strlen(text) : 0;
  // A negative n, as staggered lines pass before their turn, and an n past the end both leave the
  // sound alone. The bound on n + 1 keeps the look-ahead inside the text.
  if (n >= 0 && n < length)
    train_HandleSoundAction(text[n] == ' ' || (n + 1 < length && text[n + 1] == ' ') ? 11 : 10);
  Dos94_DrawTypewriterLine(text, font, x, y, n);
}

// A monitor text actor: shown with a fresh count as the frame enters its
// item, counting while in it, hidden outside it.
void RunText(VarnelActor* actor, int item) {
  if (!actor) return;
  // The count belongs to the actor, not to the presentation frame, so it goes on from whatever
  // value Restart gives it. It stops at INT16_MAX instead of wrapping to a negative number.
  if (Dos94TrainMonitor_Item(g_trainingPresentationFrame) == item) {
    if (Mode(actor) == kModeOff) {
      SetMode(actor, kModeIn, 0);
      xactor_Show_Actor(actor);
    } else if (actor->user2 < INT16_MAX) {
      ++actor->user2;
    }
  } else if (Mode(actor) != kModeOff) {
    SetMode(actor, kModeOff, 0);
    xactor_Hide_Actor(actor);
  }
}

// Undoes whatever SlideCraft did. Slides change position and scale by steps relative to the
// current values, so each showing must start from exactly these, or the errors would add up from
// loop to loop.
void Home(VarnelActor* craft, const Dos94TrainCraftCue& cue) {
  xactor_Set_Actor_Pos(craft, cue.x, cue.y, 0, 0);
  xactor_Set_Actor_Speed(craft, 0, 0, 0, 0);
  xactor_Set_Actor_State(craft, 0, 0);
  xactor_Set_Actor_State_Speed(craft, 0, 0);
  xactor_Set_Actor_Scale(craft, 256, 256);
}

// The index serves three orders at once: the cue table, the crafts array and the item numbers from
// DOS94_TRAIN_ITEM_TESLIN on. They must be changed together.
void RunCraft(VarnelActor* craft, int index) {
  if (!craft) return;
  const Dos94TrainCraftCue& cue = g_dos94TrainCraftCues[index];
  const int32_t frame = g_trainingPresentationFrame;
  if (Dos94TrainMonitor_Item(frame) != DOS94_TRAIN_ITEM_TESLIN + index) {
    // The visibility test makes this a one-time clean-up on leaving the item. The displayed
    // pointer is cleared only if it is this craft's, because the other crafts run this same
    // branch.
    if (xactor_Is_Actor_Visible(craft)) {
      Home(craft, cue);
      xactor_Hide_Actor(craft);
      if (s_monitor.displayed == craft) s_monitor.displayed = nullptr;
    }
    return;
  }
  // The cues are matched by equality, so a frame that is jumped over loses its action. A craft
  // whose start frame is missed stays hidden for that whole item.
  if (frame == cue.start) {
    xactor_Show_Actor(craft);
    xactor_Set_Actor_State(craft, 0, 0);
    xactor_Set_Actor_State_Speed(craft, 1, 0);
  }
  // The animation is frozen on its first state speed of 0 while the data shows. Setting displayed
  // here is what lets the panel's update find the craft to slide.
  if (frame == cue.spec) {
    SetMode(s_monitor.ship_info, kModeIn, 0);
    if (s_monitor.ship_info) xactor_Show_Actor(s_monitor.ship_info);
    xactor_Set_Actor_State_Speed(craft, 0, 0);
    s_monitor.displayed = craft;
  }
  if (frame == cue.end) {
    xactor_Set_Actor_State_Speed(craft, 1, 0);
    Dos94TrainMonitor_HidePanel();
  }
}

// The null test comes first because an empty displayed pointer would otherwise match the slot of a
// craft that failed to load.
int DisplayedIndex(void) {
  for (int i = 0; i < DOS94_TRAIN_PRESENTED; ++i)
    if (s_monitor.displayed && s_monitor.displayed == s_monitor.crafts[i]) return i;
  return -1;
}

// One step of the displayed craft while the panel slides: aside and
// smaller (direction 1), or back and larger (-1).
void SlideCraft(int direction) {
  const int index = DisplayedIndex();
  if (index < 0) return;
  VarnelActor* craft = s_monitor.displayed;
  // The panel takes six steps each way. Teslin, with slide 3, moves 18 to the left and its scale
  // goes from 256 to 136; six steps with direction -1 bring both back exactly.
  const int16_t step = g_dos94TrainCraftCues[index].slide;
  xactor_Set_Actor_Pos(craft, (int16_t)(craft->x - direction * step), craft->y, 0, 0);
  xactor_Set_Actor_Scale(craft, (int16_t)(craft->scale_x - direction * 20), (int16_t)(craft->scale_y - direction * 20));
}

struct SpecRow {
  const char *speed, *shields, *weapons, *title, *kind;
  bool concord;  // the logo: "concord", else "orlin"
};
const SpecRow kTeslinSpec = {"Speed: 120 TAVU", "Shields/Hull: 50 PDU/15 HU", "Lasers and Shockfall Missiles", "TESLIN",
                             "Fighter", true};
const SpecRow kPaliskSpec = {"Speed: 80 TAVU", "Shields/Hull: 75 PDU/40 HU", "Lasers and Krell Torpedoes", "PALISK",
                             "Bomber", false};
const SpecRow kKestraSpec = {"Speed: 100 TAVU", "Shields/Hull: 50 PDU/20 HU", "Lasers and Krell Torpedoes", "KESTRA",
                             "Fighter", false};

// The lines share one counter and start 10 apart: at counter 15 the speed line is at 15, the
// shields and title at 5, and the weapons and kind still at -5.
void DrawSpecTexts(int counter) {
  const int index = DisplayedIndex();
  const SpecRow& row = index == 0 ? kTeslinSpec : index == 2 ? kPaliskSpec : kKestraSpec;
  TypeLine(row.speed, 1, 78, 102, counter);
  TypeLine(row.shields, 1, 78, 110, counter - 10);
  TypeLine(row.weapons, 1, 78, 118, counter - 20);
  TypeLine(row.title, 0, 202, 59, counter - 10);
  TypeLine(row.kind, 0, 202, 67, counter - 20);
  VarnelActor* logo = row.concord ? s_monitor.concord : s_monitor.orlin;
  const int16_t rest = row.concord ? 206 : 202;
  // The logo slides in from 40 to the right, 2 a count. For Teslin that is 246 at counter 0, 208
  // at 19 and 206 from 20 on.
  const int16_t x = (int16_t)(counter > 19 ? rest : rest + 40 - 2 * counter);
  if (logo && logo->data > 0) xactdelt_Draw_Clipped_Delta(logo->data, x, 27, 1);
}

void DrawText(const char* text, int16_t x, int16_t y, int16_t font, uint8_t colour) {
  xfont_Print_Clipped_Text(text, x, y, font, colour);
}

void Centered(const char* text, int16_t left, int16_t top, int16_t bottom) {
  VarnelRect r;
  xrect_Set_Rect(&r, left, top, (int16_t)(left + kTextWidth), bottom);
  xfont_Print_Centered_Text(text, &r, 0, 15);
}

}  // namespace

int Dos94TrainMonitor_Item(int32_t frame) {
  for (int i = 0; i < 6; ++i)
    if (frame >= kFirst[i] && frame <= kLast[i]) return DOS94_TRAIN_ITEM_MISSION + i;
  return DOS94_TRAIN_ITEM_NONE;
}

// Inside an item the result is its own last frame; in a gap it is the end of the item that
// follows, so 145 gives 287. A frame already on a last frame stays there.
int32_t Dos94TrainMonitor_SkipTarget(int32_t frame) {
  for (int32_t last : kLast)
    if (last >= frame) return last;
  return frame;  // past the welcome text, in the gap before the loop starts again
}

// Rows move up together while they appear one by one. At n = 30 the base is 60: row 0 has its line
// at 60 and colour 46, row 1 at 72 and 34, row 2 at 84 and 22, and row 3 is not due until 36.
int Dos94TrainMonitor_ScoreRows(int32_t n, Dos94TrainScoreRow rows[8]) {
  if (n < 0) return 0;
  const int32_t base = n < 85 ? 90 - n : 6;
  int count = 0;
  for (int k = 0; k < 8; ++k) {
    const int32_t since = n - 12 * k;
    if (since < 0) break;
    // An empty name leaves its place blank: positions come from k, not count, so later rows do not
    // close up. The entry field keeps k for the caller to find the score again.
    if (g_trainingHighScores[k].name[0] == '\0') continue;
    const int32_t colour = since + 16 < 47 ? since + 16 : 47;
    rows[count++] = {(int16_t)k, (int16_t)(base - 2 + 12 * k), (int16_t)(base + 12 * k), (uint8_t)colour,
                     (int16_t)(since < INT16_MAX ? since : INT16_MAX)};
  }
  return count;
}

int16_t Dos94TrainMonitor_WelcomeTop(int32_t n) { return (int16_t)(n < 85 ? 88 - n : 4); }

// The strips grow from the corner at (246,127). Opening at counter 27 gives x = 219 and y = 114;
// at 54 they reach 192 and 100, where text mode holds them. On a 0 return neither rectangle is
// written, so the caller must test it first.
int Dos94TrainMonitor_PanelStrips(int mode, int counter, VarnelRect* right, VarnelRect* bottom) {
  int16_t x = 192, y = 100;
  if (mode == kModeIn) x = (int16_t)(246 - counter), y = (int16_t)(127 - counter / 2);
  else if (mode == kModeOut) x = (int16_t)(counter + 192), y = (int16_t)(counter / 2 + 100);
  else if (mode != kModeText) return 0;
  xrect_Set_Rect(right, x, 19, 246, 127);
  xrect_Set_Rect(bottom, 74, y, 246, 127);
  return 1;
}

Dos94TrainMonitor* Dos94TrainMonitor_State(void) { return &s_monitor; }

void Dos94TrainMonitor_Reset(void) { s_monitor = {}; }

void Dos94TrainMonitor_HidePanel(void) {
  // This also covers a missing panel, whose mode reads as off. The craft is not moved back here;
  // if the panel closes early, Home restores it when its item ends.
  if (Mode(s_monitor.ship_info) == kModeOff) return;
  SetMode(s_monitor.ship_info, kModeOff, 0);
  xactor_Hide_Actor(s_monitor.ship_info);
}

void Dos94TrainMonitor_Restart(void) {
  VarnelActor* mission = s_monitor.mission;
  // The mode must not be off here, or RunText would take the item as newly entered and set the
  // count back to 0.
  if (mission && xactor_Is_Actor_Visible(mission)) SetMode(mission, kModeIn, 120);
  Dos94TrainMonitor_HidePanel();
}

void Dos94TrainMonitor_Build(VarnelResFile* room, VarnelResFile* shell) {
  VarnelRect screen, text;
  xrect_Set_Rect(&screen, 0, 0, 320, 200);
  xrect_Set_Rect(&text, 0, 0, kTextWidth, kTextHeight);
  for (int i = 0; i < 2; ++i) {
    // The two copies start side by side at 0 and 320, the spacing that the scrolling relies on.
    VarnelActor* stars = shell ? xactdelt_Res_Delta_Actor(shell, "stars-4", &screen, (int16_t)(320 * i), 0, 50) : nullptr;
    s_monitor.stars[i] = stars;
    if (stars) stars->user_function = Dos94_train_user_Stars;
  }
  s_monitor.orlin = room ? xactdelt_Res_Delta_Actor(room, "orlin", &screen, 0, 0, 10) : nullptr;
  s_monitor.concord = room ? xactdelt_Res_Delta_Actor(room, "concord", &screen, 0, 0, 10) : nullptr;
  for (VarnelActor* logo : {s_monitor.orlin, s_monitor.concord})
    if (logo) xactor_Set_Actor_Time(logo, 0, 0);  // drawn by the panel only
  VarnelActor* info = xactcust_Alloc_Custom_Actor(0, &screen, 74, 19, 0);
  s_monitor.ship_info = info;
  if (info) {
    info->update_function = Dos94_train_UpdateShipInfoAnimation;
    info->user_function = Dos94_train_user_ShipInfo;
    info->draw_function = Dos94_train_DrawShipInfoPanel;
  }
  struct Text {
    VarnelActor** actor;
    VarnelActorUserFunction user;
    VarnelActorDrawFunction draw;
  };
  const Text texts[3] = {{&s_monitor.scores, Dos94_train_user_HighScores, Dos94_train_Draw_Train_Screen_Score},
                         {&s_monitor.welcome, Dos94_train_user_Welcome, Dos94_train_DrawWelcomeText},
                         {&s_monitor.mission, Dos94_train_user_MissionText, Dos94_train_Draw_Train_Screen_Mission}};
  for (const Text& t : texts) {
    VarnelActor* actor = xactcust_Alloc_Custom_Actor(0, &text, 0, 0, 0);
    *t.actor = actor;
    if (!actor) continue;
    actor->user_function = t.user;
    actor->draw_function = t.draw;
  }
  // All four start off and hidden, so the first frame of an item is seen as an entry and starts
  // its count at 0.
  for (VarnelActor* a : {info, s_monitor.scores, s_monitor.welcome, s_monitor.mission}) {
    if (!a) continue;
    SetMode(a, kModeOff, 0);
    xactor_Hide_Actor(a);
  }
  // The order must match the cue table, since the same i picks the function, the cue and the slot.
  static const VarnelActorUserFunction kCraftUsers[DOS94_TRAIN_PRESENTED] = {
      Dos94_train_user_TeslinPresentation, Dos94_train_user_KestraPresentation, Dos94_train_user_PaliskPresentation};
  for (int i = 0; i < DOS94_TRAIN_PRESENTED; ++i) {
    const Dos94TrainCraftCue& cue = g_dos94TrainCraftCues[i];
    VarnelActor* craft = room ? xactanim_Res_Anim_Actor(room, cue.name, &screen, cue.x, cue.y, 10) : nullptr;
    s_monitor.crafts[i] = craft;
    if (!craft) continue;
    craft->user_function = kCraftUsers[i];
    Home(craft, cue);
    xactor_Hide_Actor(craft);
  }
}

void Dos94_train_user_TeslinPresentation(VarnelActor* actor, int32_t) { RunCraft(actor, 0); }
void Dos94_train_user_KestraPresentation(VarnelActor* actor, int32_t) { RunCraft(actor, 1); }
void Dos94_train_user_PaliskPresentation(VarnelActor* actor, int32_t) { RunCraft(actor, 2); }

// Each copy runs a cycle of 640 in steps of 4: from 316 the next position is -320, not 320. Both
// wrap by the same amount, so they stay 320 apart.
void Dos94_train_user_Stars(VarnelActor* actor, int32_t) {
  if (!actor) return;
  if (!xactor_Is_Actor_Visible(actor)) xactor_Show_Actor(actor);
  // Two copies 320 apart: one jumping back behind the other leaves no gap.
  const int16_t x = (int16_t)(actor->x + 4 > 319 ? actor->x - 636 : actor->x + 4);
  xactor_Set_Actor_Pos(actor, x, actor->y, 0, 0);
}

// Opening takes seven calls (six steps of 9 up to 54, then the change of mode), the text 85 and
// closing seven. These 99 calls fit in the 100 frames between each craft's spec and end cues, so
// at one call a frame the craft is back in place before its animation resumes.
void Dos94_train_UpdateShipInfoAnimation(VarnelActor* actor) {
  if (!actor) return;
  switch (Mode(actor)) {
    case kModeIn:
    case kModeOut: {
      const bool in = Mode(actor) == kModeIn;
      if (actor->user2 <= 53) {
        actor->user2 = (int16_t)(actor->user2 + 9);
        SlideCraft(in ? 1 : -1);
      } else {
        SetMode(actor, in ? kModeText : kModeDone, 0);
      }
      break;
    }
    case kModeText:
      if (actor->user2 < 84) ++actor->user2;
      else SetMode(actor, kModeOut, 0);
      break;
    default: break;
  }
}

void Dos94_train_user_ShipInfo(VarnelActor* actor, int32_t view_time) {
  if (g_trainingPresentationFrame == 0 && actor) {
    SetMode(actor, kModeOff, 0);
    xactor_Hide_Actor(actor);
  }
  if (view_time < 1 || view_time > 34) return;
  // The offset is taken from the start rectangle every time, not from the last position, so the
  // steps do not add up. At view time 34 the shift is 136, which brings the frame's lower edge
  // from -9 to 127, level with the panel strips.
  VarnelRect frame = kMonitorStart;
  xrect_Offset_Rect(&frame, 0, (int16_t)(4 * view_time));
  xview_Set_View_Frame(1, &frame);
  for (VarnelActor* still : {s_monitor.background, s_monitor.screen})
    if (still) xactor_Refresh_Actor(still);
}

// The panel is drawn at fixed screen positions and ignores the x and y passed in, unlike the text
// actors. The specifications wait for text mode, when the strips have stopped moving.
void Dos94_train_DrawShipInfoPanel(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                   int16_t) {
  VarnelRect right, bottom;
  if (!actor || !Dos94TrainMonitor_PanelStrips(Mode(actor), actor->user2, &right, &bottom)) return;
  xpaint_Paint_Clipped_Rect(&right, 48);
  xpaint_Paint_Clipped_Rect(&bottom, 48);
  if (Mode(actor) == kModeText) DrawSpecTexts(actor->user2);
}

void Dos94_train_user_HighScores(VarnelActor* actor, int32_t) { RunText(actor, DOS94_TRAIN_ITEM_SCORES); }

void Dos94_train_Draw_Train_Screen_Score(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t x, int16_t y,
                                         int16_t) {
  if (!actor || Mode(actor) == kModeOff) return;
  Dos94TrainScoreRow rows[8];
  // Only the first n rows are filled in, so the loop must stop at n.
  const int n = Dos94TrainMonitor_ScoreRows(actor->user2, rows);
  for (int i = 0; i < n; ++i) {
    const TrainHighScoreEntry& e = g_trainingHighScores[rows[i].entry];
    DrawText(e.name, (int16_t)(x + 4), (int16_t)(y + rows[i].name_y), 0, rows[i].colour);
    char line[64];
    std::snprintf(line, sizeof line, "Score %6ld    Level %u", (long)e.score, (unsigned)e.level);
    TypeLine(line, 1, x + 64, y + rows[i].line_y, rows[i].shown);
  }
}

void Dos94_train_user_Welcome(VarnelActor* actor, int32_t) { RunText(actor, DOS94_TRAIN_ITEM_WELCOME); }

void Dos94_train_DrawWelcomeText(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t x, int16_t y,
                                 int16_t) {
  if (!actor || Mode(actor) == kModeOff) return;
  const int16_t top = Dos94TrainMonitor_WelcomeTop(actor->user2);
  // 2 x counter characters in all, line after line.
  int32_t left = 2 * (int32_t)actor->user2;
  for (int i = 0; i < COMBAT_WELCOME_LINES && left > 0; ++i) {
    const char* line = g_trainingWelcomeLines[i];
    // A line may fill its slot without a closing zero, hence the bounded length and the copy into
    // a zeroed buffer one longer. An empty line ends the text.
    const int length = (int)strnlen(line, COMBAT_WELCOME_SLOT);
    if (length == 0) break;
    char text[COMBAT_WELCOME_SLOT + 1] = {};
    std::memcpy(text, line, (size_t)length);
    TypeLine(text, 0, x + 4, y + top + 12 * i, left > INT16_MAX ? INT16_MAX : (int)left);
    left -= length;
  }
}

void Dos94_train_user_MissionText(VarnelActor* actor, int32_t) { RunText(actor, DOS94_TRAIN_ITEM_MISSION); }

// The two headings appear at once, and the briefing starts after ten counts. In the level file,
// paragraph 1 holds the titles, one string per level, and the briefings follow from paragraph 2,
// so level 0 reads paragraph 2.
void Dos94_train_Draw_Train_Screen_Mission(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t x,
                                           int16_t y, int16_t) {
  if (!actor || Mode(actor) == kModeOff) return;
  Centered("Concord Proving Ground", x, (int16_t)(y + 4), (int16_t)(y + 16));
  const int16_t level = shipext_Get_Train_Level();
  char craft[16], title[80] = "", line[112];
  Train_CraftLabel(craft, sizeof craft);
  if (g_trainingLevels > 0) xparagrp_Get_Paragraph_String(g_trainingLevels, title, sizeof title, 1, level);
  std::snprintf(line, sizeof line, "%s %s", craft, title);
  Centered(line, x, (int16_t)(y + 16), (int16_t)(y + 28));
  const int c = actor->user2 - 10;
  if (c <= 0 || g_trainingLevels <= 0) return;
  const int16_t paragraph = (int16_t)(level + 2);
  int16_t count = xparagrp_Count_Paragraph_Strings(g_trainingLevels, paragraph);
  // The local arrays hold 16 lines, so further strings are left out.
  if (count > 16) count = 16;
  if (count <= 0) return;
  char lines[16][96];
  int16_t lengths[16], shown[16], width = 0, height = 0;
  for (int i = 0; i < count; ++i) {
    xparagrp_Get_Paragraph_String(g_trainingLevels, lines[i], sizeof lines[i], paragraph, (int16_t)i);
    lengths[i] = (int16_t)std::strlen(lines[i]);
  }
  xparagrp_Get_Paragraph_Size(g_trainingLevels, 0, paragraph, &width, &height);
  // The block is centred as a whole and its lines share one left edge: a width of 133 starts 20 in
  // from x.
  const int left = x + (kTextWidth - width) / 2;
  const uint8_t bold = xfont_Get_FontID_Bold_Color(0);
  // The bold colour belongs to the font, which the other texts use too, so it is put back after
  // drawing. The early returns above come before the change and need no restoring.
  xfont_Set_FontID_Bold_Color(0, 59);
  const int n = Combat_RevealLines(c, lengths, count, shown);
  for (int i = 0; i < n; ++i) TypeLine(lines[i], 0, left, y + 30 + 10 * i, shown[i]);
  xfont_Set_FontID_Bold_Color(0, bold);
}

void Dos94_train_iuser_Train_Screen(VarnelInput* input, int32_t) {
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  g_trainingPresentationFrame = Dos94TrainMonitor_SkipTarget(g_trainingPresentationFrame);
  // The jump can pass a craft's end cue, for example from 350 to 448 over 427, and RunCraft would
  // then not close the panel, so it is closed here.
  Dos94TrainMonitor_HidePanel();
}
