/*
 * Runs the room as a 320x200 face on the shared desk logic: selection, texts and music come from
 * the tourdesk functions, while layout, door and hint are kept in `s`. An edge under the pointer
 * writes what it saw into the left edge's words, and the left edge's user function turns that into
 * a click, a hint or the return of the panel. The arrow buttons step the selection and repaint the
 * plate and labels. The entry builds the inputs once the library is open, then hands both
 * libraries to the view continuation, whose finish and release steps undo the setup.
 */
#include "dos94/frontend/dos94_tourdesk.h"

#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_widgets.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/textext.h"
#include "game98/frontend/tourdesk.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xparagrp.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"
#include "varnel/xview.h"

namespace {

// The DOS cursor block is 6x6 whatever the font.
constexpr int kTypewriterCursorSize = 6;

// The focus row: the way out, the two arrow buttons, the way in.
const int16_t kFocusX[4] = {10, 42, 208, 310};
const int16_t kFocusY[4] = {128, 128, 128, 128};

// Any of these may be null, because a missing picture or a failed input is passed over, so they
// are tested before use. The entry and ReleaseScene both empty the whole record.
struct {
  VarnelFilm* film;
  VarnelActor *door, *door_background, *plate;
  VarnelInput *exit, *hint, *panel, *labels[2];
} s;

bool Visible(VarnelInput* input) { return input && xinpattr_Is_Input_Visible(input); }

void RefreshPanel(void) {
  if (s.plate) xactor_Refresh_Actor(s.plate);
  if (s.panel) xinpattr_Refresh_Input(s.panel);
  for (VarnelInput* label : s.labels)
    if (label) xinpattr_Refresh_Input(label);
}

void PlayDoorSound(int cue) {
  // Cue 1 goes with the door's first opening step, cue 2 with its last closing step.
  if (ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(cue == 1 ? 29 : 30);
}

void ReleaseScene(KsViewContinuation*) {
  tourdesk_ReleaseScene();
  s = {};
}
// Kept at namespace scope because its address goes to KsViewContinuation_RunView and has to stay
// valid after the entry has returned.
const KsFilmFinish kFinish = Dos94Screen_RoomFinish(Dos94_tourdesk_CloseMusic, KS_SFX_RESET, ReleaseScene);

VarnelActor* Still(const char* name) {
  VarnelActor* actor = xactor_Find_Actor(VARNEL_ACTOR_DELT, name);
  if (actor) xactor_Non_Refreshable_Actor(actor);
  return actor;
}

void BuildInputs(void) {
  VarnelInput* root = Dos94Screen_Input(nullptr, 0, 0, 320, 200);
  if (!root) return;
  xinpattr_Refreshable_Input(root);
  for (int16_t door = 0; door < 2; ++door) {
    // The left edge is 30 wide and the right one 70; the panel and the hint lie in the gap. The
    // id, 0 or 1, is what later reaches TourDesk_Click.
    VarnelInput* edge = door == 0 ? Dos94Screen_Input(root, 0, 0, 30, 200) : Dos94Screen_Input(root, 250, 0, 320, 200);
    if (!edge) continue;
    edge->id = door;
    edge->mouse_mode = VARNEL_MOUSE_HOVER;
    edge->update_function = Dos94_tourdesk_iupdate_TourDesk;
    // Only the left edge gets the user function, since it acts for both. Without it neither edge
    // reacts, because the update function tests s.exit.
    if (door == 0) {
      edge->user_function = Dos94_tourdesk_iuser_TourDesk;
      s.exit = edge;
    }
  }
  // The hint covers exactly the panel's rectangle, so the two take turns; at the start the panel
  // is the one shown.
  if ((s.hint = Dos94Screen_Input(root, 34, 120, 216, 177))) {
    s.hint->draw_function = Dos94_tourdesk_idraw_ActionHint;
    xinpattr_Hide_Input(s.hint);
  }
  if (!(s.panel = Dos94Screen_Input(root, 34, 120, 216, 177))) return;
  // Positions count from the panel's corner at (34, 120), so the first button is centred on (42,
  // 128). Alignment 2 sets the second against the right side at 216, centred on (208, 128). These
  // are the two middle cells of the focus row and must move with the layout.
  for (int16_t id = 0; id < 2; ++id)
    Dos94Widgets_Button(s.panel, 0, 0, 16, 16, id ? 2 : 0, 0, nullptr, id, Dos94_tourdesk_iuser_SelectionButton,
                        Dos94Widgets_DrawArrowButton);
  s.labels[0] = Dos94Screen_Input(s.panel, 18, 1, 164, 15);
  s.labels[1] = Dos94Screen_Input(s.panel, 0, 20, 184, 58);
  for (int16_t id = 0; id < 2; ++id) {
    if (!s.labels[id]) continue;
    s.labels[id]->id = id;
    s.labels[id]->draw_function = Dos94_tourdesk_idraw_TourText;
  }
}

// Tours come first in the selection and cutscenes after them: with 3 tours, 0 to 2 are tours and 3
// is the first cutscene.
bool TourSelected(void) { return g_tourDeskSelection >= 0 && g_tourDeskSelection < g_tourDeskTourCount; }

}  // namespace

void Dos94_DrawTypewriterLine(const char* text, int font, int x, int y, int n) {
  textext_Draw_Typewriter_Line_Cursor(text, font, x, y, n, kTypewriterCursorSize);
}

VarnelInput* Dos94_tourdesk_Hint(void) { return s.hint; }
VarnelInput* Dos94_tourdesk_Panel(void) { return s.panel; }
VarnelActor* Dos94_tourdesk_Door(void) { return s.door; }

void Dos94_tourdesk_CloseMusic(void) { tourdesk_CloseMusic(); }

int16_t Dos94_tourdesk_iupdate_TourDesk(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key,
                                        int16_t left, int16_t right, int16_t, int16_t) {
  if (key || !input || !s.exit) return 0;
  // Both edges report into the left edge's words; its user function acts.
  const bool released = left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED;
  s.exit->word1 = released ? DOS94_TOURDESK_SELECTED : DOS94_TOURDESK_HOVERED;
  s.exit->word2 = input->id;
  // Only the right edge moves the door. The mark lasts for one call of the door's user function,
  // so it is set again while the pointer stays.
  if (input->id == 1 && s.door) s.door->user1 = 1;
  return 1;
}

void Dos94_tourdesk_iuser_TourDesk(VarnelInput* input, int32_t) {
  if (!input) return;
  const int16_t state = input->word1;
  // The state is used up at once. If no edge writes it again before the next call, the pointer has
  // left both, and the last branch below brings the panel back.
  input->word1 = DOS94_TOURDESK_IDLE;
  if (state == DOS94_TOURDESK_SELECTED) {
    // Sets the exit; entering a tour commits it and writes the pilot file
    // first, and stays at the desk when the file could not keep it.
    TourDesk_Click(input->word2);
    return;
  }
  if (state == DOS94_TOURDESK_HOVERED) {
    if (!s.hint) return;
    // The hint is repainted only when it appears or changes edge, so a resting pointer costs no
    // redraw.
    const bool changed = !Visible(s.hint) || s.hint->word1 != input->word2;
    s.hint->word1 = input->word2;
    if (Visible(s.panel)) xinpattr_Hide_Input(s.panel);
    if (changed) {
      xinpattr_Show_Input(s.hint);
      xinpattr_Refresh_Input(s.hint);
      if (s.plate) xactor_Refresh_Actor(s.plate);
    }
    return;
  }
  if (Visible(s.hint)) {
    xinpattr_Hide_Input(s.hint);
    if (s.panel) xinpattr_Show_Input(s.panel);
    RefreshPanel();
  }
}

// Moves the door 20 pixels per call between 0 (shut) and 80 (open). While marked it goes 0, 20,
// 40, 60, 80 in four calls and then stays; unmarked it returns the same way. The sounds belong to
// the step leaving 0 and the step from 20 back to 0, so turning round in between makes no sound by
// itself.
void Dos94_tourdesk_user_Door(VarnelActor* door, int32_t) {
  if (!door) return;
  int16_t x = door->x;
  if (door->user1) {
    if (x == 0) PlayDoorSound(1);
    if (x < 80) x = (int16_t)(x + 20);
    door->user1 = 0;
  } else {
    if (x == 20) PlayDoorSound(2);
    if (x > 0) x = (int16_t)(x - 20);
  }
  if (x == door->x) return;
  xactor_Set_Actor_Pos(door, x, door->y, 0, 0);
  xactor_Refresh_Actor(door);
  // The moving door uncovers part of what lies behind it, and view erasing is off, so the
  // background has to be painted again too.
  if (s.door_background) xactor_Refresh_Actor(s.door_background);
}

void Dos94_tourdesk_iuser_SelectionButton(VarnelInput* button, int32_t) {
  if (!button || !xinpattr_Get_Input_Selected(button)) return;
  TourDesk_Step(button->id == 0 ? -1 : 1);
  // The plate under the panel is painted again with it: the old texts go.
  RefreshPanel();
}

void Dos94_tourdesk_idraw_TourText(VarnelInput* label, const VarnelRect* aligned, const VarnelRect*,
                                   int16_t refresh) {
  if (!label || !aligned || !refresh) return;
  const bool tour = TourSelected();
  if (label->id == 0) {
    char title[96];
    TourDesk_TitleText(title, sizeof title);
    xfont_Print_Centered_Text(title, aligned, 0, tour ? 51 : 14);
    return;
  }
  const int16_t paragraph = TourDesk_TextParagraph();
  // Without a loaded text or a paragraph for this entry the label stays empty.
  if (g_tourDeskText <= 0 || paragraph < 0) return;
  const int16_t lines = xparagrp_Count_Paragraph_Strings(g_tourDeskText, paragraph);
  for (int16_t i = 0; i < lines; ++i) {
    char line[96];
    xparagrp_Get_Paragraph_String(g_tourDeskText, line, sizeof line, paragraph, i);
    VarnelRect row;
    // Row i runs from 3 + 10i to 13 + 10i below the label's top. The label is 38 high, so rows 0
    // to 2 fit, the last ending at 33.
    xrect_Set_Rect(&row, aligned->left, (int16_t)(aligned->top + 3 + 10 * i), aligned->right,
                   (int16_t)(aligned->top + 13 + 10 * i));
    xfont_Print_Centered_Text(line, &row, 0, tour ? 50 : 2);
  }
}

void Dos94_tourdesk_idraw_ActionHint(VarnelInput* hint, const VarnelRect* aligned, const VarnelRect*,
                                     int16_t refresh) {
  if (!hint || !aligned || !refresh) return;
  const char* text = hint->word1 == 0 ? "Exit Tour Desk" : TourSelected() ? "Enter Tour of Duty" : "View Cutscene";
  Dos94Screen_PrintCenteredShadowed(text, aligned, 0, 50);
}

void Dos94_tourdesk_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  if (view_time == 2) tourdesk_PlayWelcome();
  Dos94Screen_FocusByKey(&g_tourDeskFocusIndex, kFocusX, kFocusY, 1, 4);
}

int16_t Dos94_tourdesk_TourDesk(ShellContext* shell) {
  s = {};
  // Index 2 is the right-hand arrow button; the pointer is set on the same cell so that keyboard
  // focus and mouse agree from the start.
  g_tourDeskFocusIndex = 2;
  xio_Set_Mouse_Position(kFocusX[2], kFocusY[2]);
  tourdesk_LoadPilotRecord();
  tourdesk_BuildReplayList();
  VarnelResFile* missions = tourdesk_LoadTexts(shell);
  VarnelResFile* library = Dos94Screen_OpenLibrary("tourdesk.vrf");
  // Only the texts and the shared desk data have been loaded so far, and the view is untouched, so
  // the room's finish step is not needed here.
  if (!library) {
    if (missions) xres_Close_Resource(missions);
    tourdesk_ReleaseScene();
    return 0;
  }
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  s.film = xfilm_Res_Film(library, "tod", &canvas, 0, 0, 0);
  if (s.film && shell) xfilm_Set_Film_Def_Palette(s.film, shell->palette);
  Still("ltour");
  if ((s.door = Still("rtour"))) s.door->user_function = Dos94_tourdesk_user_Door;
  s.door_background = xactor_Find_Actor(VARNEL_ACTOR_DELT, "rtourbk");
  s.plate = Still("plate");
  BuildInputs();
  xio_Set_Key_Buttons();
  tourdesk_OpenMusic();
  tourdesk_LoadSounds();
  // This and the erase setting outlast the function; the finish step in kFinish reverses them.
  xview_Set_View_Update_Function(Dos94_tourdesk_end_View);
  xview_Disable_All_View_Erase();
  Ostrel_LogInfo("ks.frontend", "DOS tour desk open (%d tours, %d cutscenes)", g_tourDeskTourCount,
                 g_tourDeskReplayCount);
  return KsViewContinuation_RunView(&kFinish, library, missions, 0);
}
