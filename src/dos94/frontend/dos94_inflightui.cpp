/*
 * Runs a 320x200 screen with three views over a suspended flight, chosen by g_inflightViewMode: 0
 * is a map, 1 the briefing pages, 2 a repair list. Dos94_InflightUI_Show fills the shared Scene,
 * builds the inputs and starts the view, which calls back into the update, user, draw and
 * end-of-view functions here. Buttons end in Dos94_InflightUI_Button and pointer events on the
 * viewport in its own update function; both change the g_inflight globals and refresh the view,
 * and the painters read those globals back. The Scene has to stay filled until ReleaseScene runs,
 * because the painters use its actors.
 */
#include "dos94/frontend/dos94_inflightui.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_widgets.h"
#include "game98/frontend/brief_draw.h"
#include "game98/frontend/brief_file.h"
#include "game98/frontend/brief_player.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "varnel/xactanim.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

// The members run top, left, bottom, right, so the area is 212 wide and 138 high.
// Dos94Screen_Input takes its loose numbers as left, top, right, bottom instead.
const VarnelRect g_dos94InflightViewport = {29, 12, 167, 224};

namespace {

// The ids from Up (6) to Zoom (10) are consecutive, so id - kRepeatFirst is the slot in the labels
// and in Scene::repeat; Left is 7 - 6 = 1. Reordering the enum would break both.
constexpr int kRepeatFirst = DOS94_INFLIGHT_UP, kRepeatCount = 5;
const char* const kRepeatLabels[kRepeatCount] = {"Up", "Left", "Right", "Down", "Zoom"};
// kPanelText is indexed by column in the repair list's headings and by colour group in the details
// box; kPanelBold goes by colour group.
const uint8_t kPanelText[3] = {62, 54, 50}, kPanelBold[3] = {61, 55, 51};
// Indexed by colour group. Dos94_InflightUI_IconFrame relies on the green strip being group 0,
// because its small icons start at another frame.
const char* const kIconStrips[3] = {"iconsgrn", "iconsred", "iconsblue"};

struct Scene {
  std::unique_ptr<BriefRuntime> runtime;
  VarnelResFile* expansion;  // "dorvan.vrf" while its pictures are shown
  // Painted by hand from the draw functions, not by the view. bradar stays null without the
  // expansion's library.
  VarnelActor *icons[3], *radar, *bradar;
  VarnelInput *viewport, *panels[3];
  InflightRepeat repeat[kRepeatCount];
};
Scene s;

// The actors go first, since some come from the expansion's library, which is closed after them.
// The map state pointer is cleared before the empty Scene is assigned, because that assignment
// destroys the runtime. This also runs on an empty Scene, at the start of Show.
void ReleaseScene(KsViewContinuation*) {
  for (VarnelActor*& icons : s.icons) Dos94Screen_FreeOffList(icons);
  Dos94Screen_FreeOffList(s.radar);
  Dos94Screen_FreeOffList(s.bradar);
  if (s.expansion) xres_Close_Resource(s.expansion);
  g_inflightMapState = nullptr;
  s = Scene{};
}
// Wraps the shared finish so that ReleaseScene runs as part of it when the view ends.
const KsFilmFinish kFinish = InflightUI_FinishWith(ReleaseScene);

void Redraw(void) { xview_Refresh_View(); }

// The side panel of the current view shows; the others hide.
void ShowPanel(void) {
  // A panel is null when its input could not be made, and is then skipped. The panel of view 1
  // gets no controls in BuildInputs.
  for (int p = 0; p < 3; ++p) {
    if (!s.panels[p]) continue;
    if (p == g_inflightViewMode) xinpattr_Show_Input(s.panels[p]);
    else xinpattr_Hide_Input(s.panels[p]);
  }
}

// Loads an animation whose frames are later drawn by number with InflightMap_DrawFrame. A null
// library gives null.
VarnelActor* OffListAnim(VarnelResFile* library, const char* name) {
  if (!library) return nullptr;
  VarnelRect frame;
  xrect_Max_Rect(&frame);
  return Dos94Screen_OffList(xactanim_Res_Anim_Actor(library, name, &frame, 0, 0, 0));
}

// A plain input that only paints.
VarnelInput* Label(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id,
                   int32_t align_x, int32_t align_y) {
  VarnelInput* input = Dos94Screen_Input(parent, left, top, right, bottom);
  if (!input) return nullptr;
  input->id = id;
  input->mouse_mode = VARNEL_MOUSE_NONE;
  xinpattr_Set_Input_Allign(input, align_x, align_y);
  input->draw_function = Dos94_InflightUI_DrawLabel;
  return input;
}

// Passes 0 as the second-button flag; just the repeating buttons tell left from right.
void HandleButton(VarnelInput* input, int32_t) {
  if (input && xinpattr_Get_Input_Selected(input)) Dos94_InflightUI_Button(input->id, 0);
}

VarnelInput* Arrow(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id,
                   int32_t align_y) {
  return Dos94Widgets_Button(parent, left, top, right, bottom, 0, align_y, "\0", id, HandleButton,
                             Dos94_InflightUI_DrawLabel);
}

VarnelInput* TextButton(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id,
                        const char* label) {
  return Dos94Widgets_Button(parent, left, top, right, bottom, 0, 0, label, id, HandleButton,
                             Dos94Widgets_DrawTextButton);
}

// A button that acts again while it is held: a press arms it, a hold fires
// it from the fourth held frame on, a short click fires it on release.
int16_t UpdateRepeat(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, uint16_t key, int16_t left,
                     int16_t right, int16_t x, int16_t y) {
  // A missing input gives slot -1, which the next test rejects along with keys and ids outside the
  // repeating range.
  const int slot = input ? input->id - kRepeatFirst : -1;
  if (key || slot < 0 || slot >= kRepeatCount || !aligned) return 0;
  InflightRepeat& repeat = s.repeat[slot];
  // x and y are relative to the input, so they are compared with its width and height, not with
  // its place on the canvas.
  const bool inside = x >= 0 && y >= 0 && x < aligned->right - aligned->left && y < aligned->bottom - aligned->top;
  // The left button wins if both report an event in the same call.
  const int16_t state = left ? left : right;
  const bool armed = repeat.armed != 0;
  if (state == VARNEL_BUTTON_PRESSED) {
    // left == 0 marks a press by the right button. The record carries this on as second_button, so
    // that the action fired later still knows which button began it.
    InflightMap_RepeatEvent(&repeat, INFLIGHT_PRESS, inside, left == 0);
  } else if (state == VARNEL_BUTTON_HELD) {
    if (InflightMap_RepeatEvent(&repeat, INFLIGHT_DRAG, inside, 0)) Dos94_InflightUI_Button(input->id, repeat.second_button);
  } else if (state == VARNEL_BUTTON_RELEASED) {
    // Copied first, because the release event gets the whole record to change and could reset the
    // flag before the button acts on it.
    const int second = repeat.second_button;
    if (InflightMap_RepeatEvent(&repeat, INFLIGHT_RELEASE, inside, 0)) Dos94_InflightUI_Button(input->id, second);
  }
  // Repaints when the pressed look changes, not on each held frame.
  if (armed != (repeat.armed != 0)) xinpattr_Refresh_Input(input);
  return 1;
}

void DrawRepeat(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  const int slot = input ? input->id - kRepeatFirst : -1;
  if (!aligned || !refresh || slot < 0 || slot >= kRepeatCount) return;
  const int16_t pressed = s.repeat[slot].armed;
  xstyle_Style_Paint_Border(aligned, pressed);
  xstyle_Style_Button_Text(kRepeatLabels[slot], aligned, pressed);
}

void Repeating(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id,
               int32_t align_x) {
  VarnelInput* input = Dos94Screen_Input(parent, left, top, right, bottom);
  if (!input) return;
  input->id = id;
  // UpdateRepeat depends on events that keep coming while the button stays down.
  input->mouse_mode = VARNEL_MOUSE_HOLD;
  xinpattr_Set_Input_Allign(input, align_x, 0);
  input->update_function = UpdateRepeat;
  input->draw_function = DrawRepeat;
}

int16_t UpdateSelectionLabel(VarnelInput*, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                             int16_t right, int16_t, int16_t) {
  if (key) return 0;
  // A click on the label in the map view centres the map on the selection.
  if (g_inflightViewMode == 0 && (left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED)) {
    InflightMap_CentreOnSelectedShip();
    Redraw();
  }
  return 1;
}

void BuildInputs(void) {
  VarnelInput* root = Dos94Screen_Input(nullptr, 0, 0, 320, 200);
  if (!root) return;
  const VarnelRect& v = g_dos94InflightViewport;
  if ((s.viewport = Dos94Screen_Input(root, v.left, v.top, v.right, v.bottom))) {
    // Hold mode serves the dragging of the map and of the repair rows. The update function leaves
    // the result of a left press in word1 and the user function applies it.
    s.viewport->mouse_mode = VARNEL_MOUSE_HOLD;
    s.viewport->update_function = Dos94_InflightUI_UpdateViewport;
    s.viewport->user_function = Dos94_InflightUI_ApplyShipSelection;
    s.viewport->draw_function = Dos94_InflightUI_DrawViewport;
  }
  Label(root, 63, 1, 193, 17, DOS94_INFLIGHT_TITLE, 0, 0);
  Arrow(root, 45, 1, 61, 17, DOS94_INFLIGHT_PREVIOUS_VIEW, 0);
  Arrow(root, 195, 1, 211, 17, DOS94_INFLIGHT_NEXT_VIEW, 0);
  TextButton(root, 257, 186, 317, 198, DOS94_INFLIGHT_EXIT, "Exit");
  // Built hidden, so ShowPanel has to run afterwards to reveal the one for the current view. The
  // controls inside are placed relative to the panel, whose own corner is (244, 29).
  for (VarnelInput*& panel : s.panels) {
    if (!(panel = Dos94Screen_Input(root, 244, 29, 317, 167))) continue;
    panel->mouse_mode = VARNEL_MOUSE_NONE;
    xinpattr_Hide_Input(panel);
  }
  if (VarnelInput* map = s.panels[0]) {
    Label(map, -1, 10, 71, 57, DOS94_INFLIGHT_DETAILS, 1, 0);
    Repeating(map, 2, 70, 36, 82, DOS94_INFLIGHT_UP, 1);
    Repeating(map, 3, 84, 37, 96, DOS94_INFLIGHT_LEFT, 0);
    Repeating(map, 0, 84, 34, 96, DOS94_INFLIGHT_RIGHT, 2);
    Repeating(map, 2, 98, 36, 110, DOS94_INFLIGHT_DOWN, 1);
    Repeating(map, 3, 126, 73, 138, DOS94_INFLIGHT_ZOOM, 0);
  }
  if (VarnelInput* damage = s.panels[2]) {
    TextButton(damage, 3, 112, 73, 124, DOS94_INFLIGHT_SOONER, "Sooner");
    TextButton(damage, 3, 126, 73, 138, DOS94_INFLIGHT_LATER, "Later");
  }
  if (VarnelInput* label = Label(root, 63, 3, 193, 19, DOS94_INFLIGHT_SELECTION, 0, 2)) {
    // Label turns the mouse off; this one needs release events for UpdateSelectionLabel.
    label->mouse_mode = VARNEL_MOUSE_RELEASE;
    label->update_function = UpdateSelectionLabel;
  }
  Arrow(root, 45, 3, 61, 19, DOS94_INFLIGHT_PREVIOUS_ITEM, 2);
  Arrow(root, 195, 3, 211, 19, DOS94_INFLIGHT_NEXT_ITEM, 2);
}

// ---------------------------------------------------------------------------
// Painting

void DrawMap(const VarnelRect* rect, const VarnelRect* clip) {
  // The grid is painted first and the icons follow in slot order, so a higher slot covers a lower
  // one where they overlap. Without a map state the grid falls back to style 0.
  BriefDrawAssets assets = {};
  for (int g = 0; g < 3; ++g) assets.icons[g] = s.icons[g];
  const BriefRuntime* r = g_inflightMapState;
  BriefDraw_Grid(r ? r->mapStyle : 0, rect, clip, g_inflightMapCenterX, g_inflightMapCenterY, g_inflightMapScaleX,
                 g_inflightMapScaleY, &assets);
  // The selection is stored as a position among the visible craft, while the loops below run over
  // object slots, so it is converted once here.
  const int selected = InflightMap_VisibleIndexToObject(g_inflightMapSelectedShipIndex);
  const int player = InflightMap_PlayerSlot();
  // The selection's box first, under every icon.
  for (int pass = 0; pass < 2; ++pass) {
    for (int slot = 0; slot < INFLIGHT_SLOTS; ++slot) {
      if (!InflightMap_IsObjectVisible(slot) || (pass == 0 && slot != selected)) continue;
      InflightObjectView o = {};
      if (!InflightMap_ReadObject(slot, &o)) continue;
      int32_t mx = 0, my = 0;
      InflightMap_ObjectMapPosition(&o, &mx, &my);
      int x = 0, y = 0;
      InflightMap_MapToScreen(rect, mx, my, &x, &y);
      if (pass == 0) {
        // Top and left come first, so y leads. A craft at x 100, y 80 gets top 74, left 94, bottom
        // 87 and right 107.
        const VarnelRect box = {(int16_t)(y - 6), (int16_t)(x - 6), (int16_t)(y + 7), (int16_t)(x + 7)};
        xpaint_Paint_Clipped_Rect(&box, 52);
        xpaint_Frame_Clipped_Rect(&box, 54);
        continue;
      }
      // An iff of 3 or more has no strip of its own and uses the green one.
      const int group = o.iff < 3 ? o.iff : 0;
      InflightMap_DrawFrame(s.icons[group], Dos94_InflightUI_IconFrame(o.mapClass, group, g_inflightMapScaleX), x, y,
                            slot == player ? 14 : -1);
    }
  }
}

void DrawBriefing(const VarnelRect* rect) {
  xpaint_Paint_Clipped_Rect(rect, 0);
  const BriefRuntime* r = g_inflightMapState;
  if (!r) return;
  for (int a = 0; a < BRIEF_TEXT_AREAS; ++a) {
    if (!r->textAreaShown[a]) continue;
    // The areas are stored relative to the viewport, so this works on a copy that is moved to the
    // viewport's corner and then clipped to it.
    VarnelRect area = r->textArea[a];
    xrect_Offset_Rect(&area, rect->left, rect->top);
    xrect_Clip_Rect(&area, rect);
    xpaint_Paint_Clipped_Rect(&area, 1);
    const int t = r->textSlotText[a];
    // An area without a valid text keeps the background just painted. t indexes both the texts and
    // their attributes, so it must pass the range test first.
    if (!r->textSlotShown[a] || t < 0 || t >= BRIEF_MAX_TEXTS) continue;
    xrect_Inset_Rect(&area, 2, 1);
    BriefDraw_ParagraphInFont(&area, r->texts[t], r->attributes[t], 0, 0, 10);
  }
}

void DrawDamage(const VarnelRect* rect) {
  xpaint_Paint_Clipped_Rect(rect, 0);
  VarnelRect frame = *rect;
  xrect_Inset_Rect(&frame, 4, 3);
  xpaint_Frame_Clipped_Bevel(&frame, 50, 48, 49, 0);
  VarnelRect inner = frame;
  xrect_Inset_Rect(&inner, 1, 3);
  xpaint_Horiz_Clipped_Line(inner.left, (int16_t)(inner.top + 9), (int16_t)(inner.right - inner.left), 16);
  // Both arrays start at zero, so a system the read leaves alone shows as "Out" and "Done".
  uint16_t health[INFLIGHT_SUBSYSTEMS] = {};
  int16_t times[INFLIGHT_SUBSYSTEMS] = {};
  InflightMap_ReadSubsystems(health, times);
  // The shadow setting belongs to the font and not to this view, so the old state is noted here
  // and a shadow that was off is turned off again at the end.
  const int16_t shadows[2] = {xfont_Is_FontID_Shadow(0), xfont_Is_FontID_Shadow(1)};
  xfont_Enable_FontID_Shadow(0);
  xfont_Enable_FontID_Shadow(1);
  static const char* const kTitles[3] = {"Repair List", "Status", "Repair Time"};
  static const int16_t kColumns[3] = {7, 130, 160};
  for (int c = 0; c < 3; ++c)
    xfont_Print_Clipped_Text(kTitles[c], (int16_t)(inner.left + kColumns[c]), (int16_t)(inner.top + 6), 1,
                             kPanelText[c]);
  for (int k = 0; k < INFLIGHT_SUBSYSTEMS; ++k) {
    const int16_t y = (int16_t)(inner.top + 18 + 12 * k);
    if (k == g_inflightRepairSelectionIndex) {
      // The bar is painted before the row's text, which would otherwise be covered. Row 2 spans
      // inner.top + 40 to inner.top + 52, with its text at inner.top + 42. The colour changes
      // while the row is being dragged.
      const VarnelRect bar = {(int16_t)(inner.top + 16 + 12 * k), inner.left, (int16_t)(inner.top + 28 + 12 * k),
                              inner.right};
      xpaint_Paint_Clipped_Rect(&bar, g_inflightRepairDragActive ? 34 : 28);
    }
    // Row k shows the system that stands k-th in the repair order. Names, health and times are
    // indexed by system, not by row, and the mask keeps that index within 0 to 7.
    const int system = g_inflightRepairOrder[k] & 7;
    xfont_Print_Clipped_Text(g_inflightSubsystemNames[system], (int16_t)(inner.left + 7), y, 0, 61);
    char text[16];
    // A health of 45 prints "45%". The buffer is used again for the repair time once this text is
    // on the screen.
    if (health[system] >= 100) std::snprintf(text, sizeof text, "OK");
    else if (health[system] == 0) std::snprintf(text, sizeof text, "Out");
    else std::snprintf(text, sizeof text, "%d%%", (int)health[system]);
    xfont_Print_Clipped_Text(text, (int16_t)(inner.left + 130), y, 0, health[system] >= 100 ? 15 : 55);
    Dos94_InflightUI_RepairTimeText((uint16_t)times[system], text, sizeof text);
    xfont_Print_Clipped_Text(text, (int16_t)(inner.left + 170), y, 0, 51);
  }
  if (!shadows[0]) xfont_Disable_FontID_Shadow(0);
  if (!shadows[1]) xfont_Disable_FontID_Shadow(1);
}

void DrawDetails(const VarnelRect* aligned, const VarnelRect* clipped) {
  // Painted before the checks, so that the box turns blank when nothing is selected.
  xpaint_Paint_Clipped_Rect(aligned, 18);
  // The global holds the position plus one, with 0 for no selection, which gives -1 here.
  const int index = g_inflightShipDetailsIndexPlusOne - 1;
  const int slot = InflightMap_VisibleIndexToObject(index);
  InflightDetails d;
  InflightObjectView o = {};
  if (slot < 0 || !InflightMap_Details(index, &d) || !InflightMap_ReadObject(slot, &o)) return;
  VarnelRect box = *aligned;
  xrect_Inset_Rect(&box, 1, 1);
  xpaint_Paint_Clipped_Rect(&box, 18);
  const int type = o.mapClass;
  const int16_t px = (int16_t)(box.left + 2), py = (int16_t)(box.top + 7);
  // Types 1 to 25 have a radar frame at type - 1. Other types use the expansion's single picture
  // if it was loaded; otherwise the box shows text alone.
  if (type > 0 && type < 26) {
    InflightMap_DrawFrame(s.radar, type - 1, px, py);
  } else if (s.bradar) {
    const VarnelRect canvas = {0, 0, 200, 320};
    xactdelt_Draw_Delta_Actor(s.bradar, &canvas, clipped, px, py, 1);
  }
  const int group = o.iff < 3 ? o.iff : 0;
  // The bold colour is a setting of font 1, so it has to be set before the text that uses it. It
  // is changed again below for the bold digits of the distance.
  xfont_Set_FontID_Bold_Color(1, kPanelBold[group]);
  const VarnelRect first = {box.top, box.left, (int16_t)(box.top + 8), box.right};
  xfont_Print_Centered_Text(d.first, &first, 1, kPanelText[group]);
  // Right-aligned by measuring the text: with box.right at 300 and a width of 40, it starts at
  // 258.
  if (d.has_cargo)
    xfont_Print_Clipped_Text(d.cargo, (int16_t)(box.right - 2 - xfont_Get_String_Width_0(1, d.cargo)),
                             (int16_t)(box.bottom - 12), 1, 51);
  xfont_Set_FontID_Bold_Color(1, 55);
  char distance[32];
  Dos94_InflightUI_DistanceText(o.distance, distance, sizeof distance);
  const int16_t last = (int16_t)(box.bottom - 6);
  xfont_Print_Clipped_Text(distance, (int16_t)(box.left + 2), last, 1, 54);
  xfont_Print_Clipped_Text(d.status, (int16_t)(box.right - xfont_Get_String_Width_0(1, d.status)), last, 1, 14);
}

// Keeps the two globals in step: index 3 stores 3 and 4, and a negative index stores -1 and 0.
// Changing one alone would make the map's box and the details disagree.
void Select(int index) {
  g_inflightMapSelectedShipIndex = (int16_t)(index >= 0 ? index : -1);
  g_inflightShipDetailsIndexPlusOne = (int16_t)(index >= 0 ? index + 1 : 0);
}

}  // namespace

void Dos94_InflightUI_DistanceText(uint16_t hundredths, char* out, size_t capacity) {
  if (!out || !capacity) return;
  const unsigned whole = hundredths / 100u, part = hundredths % 100u;
  // 1234 gives 12 and 34, and 1205 gives 12 and 05 through the format with the extra 0. That
  // literal is split after \x02 because a hex escape would take in the following 0 as another
  // digit.
  std::snprintf(out, capacity, part < 10 ? "DIS:\x02%u\x01.\x02" "0%u" : "DIS:\x02%u\x01.\x02%u", whole, part);
}

void Dos94_InflightUI_RepairTimeText(uint16_t t, char* out, size_t capacity) {
  // The time word is decimal: 130 prints "1:30" and 205 prints "2:05".
  if (!out || !capacity) return;
  if (!t) std::snprintf(out, capacity, "Done");
  else std::snprintf(out, capacity, t % 100u < 10 ? "%u:0%u" : "%u:%u", t / 100u, t % 100u);
}

// Rows are 12 high from y 16 to 111, so y 40 gives 24 / 12 = row 2. The range is tested before
// dividing, because division truncates toward zero and y 10 would otherwise count as row 0.
int Dos94_InflightUI_RepairRowAt(int y) { return y - 16 >= 0 && y - 16 <= 95 ? (y - 16) / 12 : -1; }

int Dos94_InflightUI_RepairDragTarget(int y) {
  // From 5 to 15 the division below truncates to 0, but y 4 would give -12 / 12 = -1. At the other
  // end, y 112 would give 96 / 12 = 8, so both ends are clamped to keep a drag inside the list.
  if (y < 5) return 0;
  if (y >= 112) return INFLIGHT_SUBSYSTEMS - 1;
  return (y - 16) / 12;
}

int Dos94_InflightUI_IconFrame(int icon_type, int colour_group, int scale) {
  if (icon_type <= 0) return -1;
  // Type 5 has state 4: frame 4 at scale 32 or more, and below that 112 in the green strip or 29
  // in the others.
  const int state = icon_type >= 26 ? 24 : icon_type - 1;
  if (scale >= 32) return state;
  return state + (colour_group == 0 ? 108 : 25);
}

// Both the plain and the repeating buttons end here. Known ids redraw the view at the end, except
// Exit, which returns early after asking for the next scene.
void Dos94_InflightUI_Button(int id, int second) {
  switch (id) {
    case DOS94_INFLIGHT_PREVIOUS_VIEW:
    case DOS94_INFLIGHT_NEXT_VIEW:
      InflightMap_SwitchView(id == DOS94_INFLIGHT_PREVIOUS_VIEW ? -1 : 1);
      // A drag left active would go on when the player returns to the repair list. ShowPanel must
      // follow the switch, since it reads the new view mode.
      g_inflightRepairDragActive = 0;
      ShowPanel();
      break;
    case DOS94_INFLIGHT_PREVIOUS_ITEM:
    case DOS94_INFLIGHT_NEXT_ITEM:
      if (g_inflightViewMode == 0) {
        InflightMap_MapButton(id, 0);
      } else if (g_inflightViewMode == 1) {
        InflightMap_StepBriefingPage(id == DOS94_INFLIGHT_PREVIOUS_ITEM ? -1 : 1);
      } else {
        // Adding the row count before the remainder keeps the value from going negative, so
        // stepping back from row 0 lands on the last row, and stepping on from the last lands on
        // 0.
        const int row = g_inflightRepairSelectionIndex + (id == DOS94_INFLIGHT_PREVIOUS_ITEM ? -1 : 1);
        g_inflightRepairSelectionIndex = (int16_t)((row + INFLIGHT_SUBSYSTEMS) % INFLIGHT_SUBSYSTEMS);
      }
      break;
    case DOS94_INFLIGHT_UP:
    case DOS94_INFLIGHT_LEFT:
    case DOS94_INFLIGHT_RIGHT:
    case DOS94_INFLIGHT_DOWN:
    case DOS94_INFLIGHT_ZOOM: InflightMap_MapButton(id, second); break;
    case DOS94_INFLIGHT_SOONER: InflightMap_RepairSooner(); break;
    case DOS94_INFLIGHT_LATER: InflightMap_RepairLater(); break;
    case DOS94_INFLIGHT_EXIT: xerror_Set_Varnel_Exit(DOS94_INFLIGHT_EXIT_SCENE); return;
    default: return;
  }
  Redraw();
}

int16_t Dos94_InflightUI_UpdateViewport(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*,
                                        uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y) {
  if (!input || !aligned || key) return 0;
  // The map functions work in canvas coordinates, while the repair rows below use y relative to
  // the viewport.
  const int sx = aligned->left + x, sy = aligned->top + y;
  if (g_inflightViewMode == 0) {
    if (left == VARNEL_BUTTON_PRESSED) {
      int index = -1;
      // The user function applies it: position + 1, or -1 for none.
      input->word1 = (int16_t)(InflightMap_FindShipOnScreen(aligned, sx, sy, &index) ? index + 1 : -1);
    }
    // The point under the pointer becomes the map's centre, and the pointer is put back in the
    // middle, at (118, 98) for this viewport. The next held frame then measures just the new
    // movement from there. The cursor is hidden during the drag, as it would appear to stand
    // still.
    if (right == VARNEL_BUTTON_PRESSED || right == VARNEL_BUTTON_HELD) {
      InflightMap_ScreenToMap(aligned, sx, sy, &g_inflightMapCenterX, &g_inflightMapCenterY);
      xio_Set_Mouse_Position((int16_t)((aligned->left + aligned->right) / 2),
                             (int16_t)((aligned->top + aligned->bottom) / 2));
      xinpattr_Refresh_Input(input);
      if (right == VARNEL_BUTTON_PRESSED && xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
    } else if (right == VARNEL_BUTTON_RELEASED && !xcursor_Is_Cursor_Visible()) {
      xcursor_Show_Cursor();
    }
  } else if (g_inflightViewMode == 2) {
    const int16_t state = left ? left : right;
    if (state == VARNEL_BUTTON_PRESSED) {
      const int row = Dos94_InflightUI_RepairRowAt(y);
      // A press outside the rows starts no drag, so the held events that follow it are ignored.
      if (row >= 0) {
        g_inflightRepairSelectionIndex = (int16_t)row;
        g_inflightRepairDragActive = 1;
        Redraw();
      }
    } else if (state == VARNEL_BUTTON_HELD && g_inflightRepairDragActive) {
      const int target = Dos94_InflightUI_RepairDragTarget(y);
      // The order changes when the pointer reaches another row, not on each held frame.
      if (target != g_inflightRepairSelectionIndex) {
        InflightMap_DragRepairTo(target);
        Redraw();
      }
    } else if (state == VARNEL_BUTTON_RELEASED && g_inflightRepairDragActive) {
      g_inflightRepairDragActive = 0;
      Redraw();
    }
  }
  return 1;
}

void Dos94_InflightUI_ApplyShipSelection(VarnelInput* input, int32_t) {
  // 0 means nothing is pending, which is why a click on empty space stores -1. A word1 of 4
  // selects position 3, and -1 clears the selection. Resetting it to 0 makes a click apply once.
  if (!input || !input->word1) return;
  Select(input->word1 > 0 ? input->word1 - 1 : -1);
  input->word1 = 0;
  Redraw();
}

void Dos94_InflightUI_DrawViewport(VarnelInput*, const VarnelRect* aligned, const VarnelRect* clipped,
                                   int16_t refresh) {
  if (!aligned || !refresh) return;
  if (g_inflightViewMode == 0) DrawMap(aligned, clipped);
  else if (g_inflightViewMode == 1) DrawBriefing(aligned);
  else DrawDamage(aligned);
}

void Dos94_InflightUI_DrawLabel(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                int16_t refresh) {
  if (!input || !aligned || !refresh) return;
  char text[64];
  switch (input->id) {
    case DOS94_INFLIGHT_TITLE:
    case DOS94_INFLIGHT_SELECTION:
      // The double remainder keeps the title index within 0 to 2 even for a negative mode; -1
      // becomes 2.
      if (input->id == DOS94_INFLIGHT_TITLE)
        std::snprintf(text, sizeof text, "%s", g_inflightViewTitles[(g_inflightViewMode % 3 + 3) % 3]);
      else InflightMap_SelectionLabel(text, sizeof text);
      xstyle_Style_Paint_TextField(aligned);
      xfont_Print_Centered_Text(text, aligned, 0, 15);
      break;
    case DOS94_INFLIGHT_PREVIOUS_VIEW:
    case DOS94_INFLIGHT_NEXT_VIEW:
    case DOS94_INFLIGHT_PREVIOUS_ITEM:
    case DOS94_INFLIGHT_NEXT_ITEM:
      // The last argument is true for the two "next" arrows and false for the "previous" ones.
      Dos94Screen_DrawArrow(input, aligned, clipped,
                            input->id == DOS94_INFLIGHT_NEXT_VIEW || input->id == DOS94_INFLIGHT_NEXT_ITEM);
      break;
    case DOS94_INFLIGHT_DETAILS: DrawDetails(aligned, clipped); break;
    default: break;
  }
}

void Dos94_InflightUI_end_View(int32_t view_time) {
  // A right drag hides the cursor, so a new view makes sure that it starts visible.
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  // Picks the table of pointer positions for the current view: 4 x 6 for the map, 1 x 4 for the
  // briefing, 5 x 4 for the repair list. The commas make each if govern its whole list of
  // assignments.
  const int16_t *xs = g_inflightMapFocusX, *ys = g_inflightMapFocusY;
  int rows = 4, columns = 6;
  if (g_inflightViewMode == 1) xs = g_inflightBriefingFocusX, ys = g_inflightBriefingFocusY, rows = 1, columns = 4;
  if (g_inflightViewMode == 2) xs = g_inflightDamageFocusX, ys = g_inflightDamageFocusY, rows = 5, columns = 4;
  // The focus starts at 8, past the briefing view's four points; a view
  // switch can leave it past the new grid too.
  if (g_inflightFocusIndex < 0 || g_inflightFocusIndex >= rows * columns) g_inflightFocusIndex = 0;
  Dos94Screen_FocusByKey(&g_inflightFocusIndex, xs, ys, rows, columns);
}

int16_t Dos94_InflightUI_Show(ShellContext* shell) {
  const int scene = shellext_Get_Cur_Scene();
  if (scene < 360 || scene > 362) return 0;
  // Starts from an empty Scene, so nothing of an earlier visit is left behind when the new runtime
  // is set.
  ReleaseScene(nullptr);
  s.runtime.reset(new BriefRuntime);
  // Scenes 360, 361 and 362 become views 0, 1 and 2.
  InflightMap_PrepareOpening(s.runtime.get(), scene - 360);
  xio_Set_Mouse_Position(210, 185);
  VarnelResFile* library = xres_Open_Resource(":Kestra Data\\RESOURCE\\inflight.vrf");
  if (!library) library = Dos94Screen_OpenLibrary("inflight.vrf");
  if (!library) {
    // The runtime already exists at this point, so leaving early has to release it.
    ReleaseScene(nullptr);
    return 0;
  }
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  VarnelFilm* film = xfilm_Res_Film(library, "inflight", &canvas, 0, 0, 0);
  if (film && shell) xfilm_Set_Film_Def_Palette(film, shell->palette);
  if (VarnelActor* back = xactor_Find_Actor(VARNEL_ACTOR_DELT, "inflight")) xactor_Non_Refreshable_Actor(back);
  // The expansion's library brings its own icon strips and the picture of
  // the craft the radar preview has no frame for.
  s.expansion = shipext_IsTourAvailable(4) ? xres_Open_Resource("dorvan.vrf") : nullptr;
  // The strips come from the expansion's library if it opened, otherwise from the screen's own.
  // The library must then stay open while they are in use, so ReleaseScene closes it.
  for (int g = 0; g < 3; ++g) s.icons[g] = OffListAnim(s.expansion ? s.expansion : library, kIconStrips[g]);
  if (s.expansion) s.bradar = Dos94Screen_OffList(xactdelt_Res_Delta_Actor(s.expansion, "bradar", &canvas, 0, 0, 0));
  s.radar = OffListAnim(library, "radar");
  BuildInputs();
  ShowPanel();
  // Views 0 and 1 select the page with their own number; the repair list needs none.
  if (g_inflightViewMode < 2) InflightMap_SelectBriefingPage(g_inflightViewMode);
  xio_Set_Key_Buttons();
  xview_Set_View_Update_Function(Dos94_InflightUI_end_View);
  InflightUI_OpenMusic();
  soundext_LoadCommonUiSounds();
  Ostrel_LogInfo("ks.frontend", "DOS in-flight screen open (view %d)", (int)g_inflightViewMode);
  // The library is passed on instead of being closed here, because the view still draws from it.
  return KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
