/*
 * Drives a room where craft and level are picked with four arrow buttons and two doors lead out or
 * into the flight. The controls change the shared training state through the Train_ functions,
 * then set g_trainingPresentationFrame back to 4 and restart the monitor. That counter, advanced
 * by the view update once the film nears its end, also paces the music. Door inputs leave marks
 * that the door pictures and the hint code use up. What belongs to one visit sits in s_room, which
 * is emptied on entry and on release.
 */
#include "dos94/frontend/dos94_train.h"

#include <cstdio>
#include <strings.h>

#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_trainmon.h"
#include "dos94/frontend/dos94_widgets.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/highscore.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/train.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/legacy/crt_random.h"
#include "port/session/varnel.h"
#include "varnel/xactanim.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

// Three rows of five cells, stored row by row. A target that spans rows is repeated in each of
// them, as both doors and the monitor are, so it can be reached from neighbouring cells. Cell 9 is
// row 1, column 4: the right door.
const int16_t g_dos94TrainFocusX[15] = {32, 160, 160, 160, 310, 32, 94, 144, 194, 310, 32, 94, 144, 194, 310};
// The arrow cells follow from the layout in BuildInputs: the panel's top at 152, plus 6, plus half
// of a 16-pixel button gives 166; its bottom at 198 less the same 14 gives 184.
const int16_t g_dos94TrainFocusY[15] = {98, 74, 74, 74, 98, 98, 166, 166, 166, 98, 98, 184, 184, 184, 98};

// A craft outside the table gives -1, which the door code takes as no exit. The numbers are not
// consecutive (the fourth is 266), so they cannot be computed from the craft.
int16_t Dos94Train_LaunchScene(int craft) {
  static const int16_t kScenes[TRAIN_CRAFT_COUNT] = {260, 261, 262, 266};
  return craft >= 0 && craft < TRAIN_CRAFT_COUNT ? kScenes[craft] : -1;
}

namespace {

const char kCategory[] = "ks.frontend";
// Values of a door input's word1; 0 means that no update has marked it since its last use.
enum : int { kSelected = 1, kHovered = 2 };
// The robot's state speeds (whole, 1/256).
const int16_t kRobotSpeeds[8][2] = {{0, -128}, {0, -128}, {0, -64}, {0, 64}, {0, 128}, {0, 128}, {1, 0}, {-1, 0}};

Dos94TrainRoom s_room;

int Craft(void) { return shipext_Get_Train_Ship(); }

// Stays below n, which must be positive; the results serve as table indices and waiting times.
int32_t Random(int32_t n) { return KsCrtRandom_Next() % n; }

// Case is ignored and only the first eight characters count, so longer names that differ later are
// taken as the same.
bool Named(const VarnelActor* actor, const char* name) { return strncasecmp(actor->name, name, 8) == 0; }

// "TRAIN-A" is painted into the background once and leaves the film.
int16_t FilmCallback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor || actor->type != VARNEL_ACTOR_DELT || !Named(actor, "train-a")) return 0;
  // One painting is enough because Dos94_Train turns view erasing off before it loads the film.
  Dos94Screen_PaintOnce(actor);
  return 1;
}

VarnelActor* Still(uint32_t type, const char* name) {
  VarnelActor* actor = xactor_Find_Actor(type, name);
  xactor_Non_Refreshable_Actor(actor);
  return actor;
}

void RefreshPanel(VarnelInput* input) {
  // The picture goes before the input drawn on it and covers the old hint or labels.
  if (s_room.panel) xactor_Refresh_Actor(s_room.panel);
  if (input) xinpattr_Refresh_Input(input);
}

// The monitor's update: a mouse press with no key selects it.
int16_t UpdateMonitor(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                      int16_t right, int16_t, int16_t) {
  if (key || !input) return 0;
  if (left == VARNEL_BUTTON_PRESSED || right == VARNEL_BUTTON_PRESSED) xinpattr_Selected_Input(input);
  return 1;
}

// The craft icon: the "ships" strip's frame of the chosen craft, centred
// over black.
void DrawShipIcon(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped, int16_t refresh) {
  if (!input || !aligned || !refresh) return;
  // Black comes first, so an unknown craft or a missing strip leaves an empty field instead of the
  // previous icon.
  xpaint_Paint_Clipped_Rect(aligned, 0);
  VarnelActor* ships = s_room.ships;
  const int craft = Craft();
  if (!ships || craft < 0 || craft >= ships->frame_count) return;
  xactanim_Set_Anim_Actor_State(ships, (int16_t)craft, 0);
  VarnelRect image;
  xactanim_Get_Anim_Actor_Frame(ships, &image);
  // The frame's own left offset is taken off because drawing adds it again. In a field from 41 to
  // 82, a frame from 5 to 35 gives (123 - 30) / 2 - 5 = 41, so the image starts at 46, with 5
  // pixels free before it and 6 after.
  const int16_t x = (int16_t)((aligned->left + aligned->right - (image.right - image.left)) / 2 - image.left);
  const int16_t y = (int16_t)((aligned->top + aligned->bottom - (image.bottom - image.top)) / 2 - image.top);
  VarnelRect canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  xactanim_Draw_Anim_Actor(ships, &canvas, clipped, x, y, 1);
}

VarnelInput* Input(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id) {
  VarnelInput* input = Dos94Screen_Input(parent, left, top, right, bottom);
  if (input) input->id = id;
  return input;
}

void BuildInputs(void) {
  if (VarnelInput* root = Input(nullptr, 0, 0, 320, 200, 0)) xinpattr_Refreshable_Input(root);
  s_room.monitor = Input(nullptr, 74, 19, 246, 127, 0);
  if (s_room.monitor) {
    s_room.monitor->update_function = UpdateMonitor;
    s_room.monitor->user_function = Dos94_train_iuser_Train_Screen;
    // Stays hidden until Dos94_train_end_Train_View shows it when the view time reaches the film's
    // length.
    xinpattr_Hide_Input(s_room.monitor);
  }
  for (int16_t id = 0; id < 2; ++id) {
    VarnelInput* door = id == 0 ? Input(nullptr, 0, 24, 46, 146, 0) : Input(nullptr, 274, 24, 320, 146, 1);
    s_room.door_inputs[id] = door;
    if (!door) continue;
    // The update function has to run without a press, since a resting pointer is what opens the
    // door and shows the hint.
    door->mouse_mode = VARNEL_MOUSE_HOVER;
    door->update_function = Dos94_train_iupdate_Door;
    door->user_function = Dos94_train_iuser_Door;
  }
  s_room.hint = Input(nullptr, 38, 152, 206, 198, 0);
  if (s_room.hint) {
    s_room.hint->draw_function = Dos94_train_idraw_DoorHint;
    xinpattr_Hide_Input(s_room.hint);
  }
  // Same rectangle as the hint: Dos94_train_iuser_Door hides one when it shows the other.
  VarnelInput* panel = s_room.navigation = Input(nullptr, 38, 152, 206, 198, 0);
  if (!panel) return;
  if (VarnelInput* icon = Input(panel, 3, 1, 44, 45, 0)) icon->draw_function = DrawShipIcon;
  struct Arrow {
    int16_t left, right;
    int32_t align_x, align_y;
  };
  // Previous and next craft in the top row, previous and next level in the
  // bottom one.
  const Arrow arrows[4] = {{48, 64, 0, 0}, {4, 20, 2, 0}, {48, 64, 0, 2}, {4, 20, 2, 2}};
  for (int16_t id = 0; id < 4; ++id)
    Dos94Widgets_Button(panel, arrows[id].left, 6, arrows[id].right, 22, arrows[id].align_x, arrows[id].align_y,
                        nullptr, id, Dos94_train_iuser_Train, Dos94Widgets_DrawArrowButton);
  // Both labels are made with the same rectangle; the alignment set below puts the second one at
  // the bottom of the panel.
  for (int16_t id = 0; id < 2; ++id) {
    VarnelInput* label = Input(panel, 66, 7, 146, 21, id);
    if (!label) continue;
    label->update_function = Dos94_train_iupdate_SelectionLabel;
    label->draw_function = Dos94_train_idraw_Train;
    xinpattr_Set_Input_Allign(label, 0, id == 0 ? 0 : 2);
  }
}

// Music stays null when it is switched off or cannot be loaded, and the opening is then not
// counted.
void OpenMusic(void) {
  s_room.music = nullptr;
  s_room.music_state = 0;
  if (!ShellPreferences_GetMusicEnabled()) return;
  int loaded = 0;
  VarnelSound* music = shellext_FindOrLoadMusic("concord", "trmusic.vrf", &loaded);
  if (!music) return;
  if (loaded) {
    // The count goes up only at the end of this function. Openings that find 0, 1 or 2 here are
    // seen as 1, 2 or 3 by Dos94_train_user_Music, which is why that one tests for more than 3.
    if (g_trainingOpenCount < 3) soundext_ScanMidi(music, 0, 13, 0);
    else soundext_SetHook(music, 0, 4, 0);
  }
  soundext_FadeVolume(music, 95, 300);
  xsound_Set_Sound_Keep(music);
  xsound_Set_Sound_User_Function(music, Dos94_train_user_Music);
  s_room.music = music;
  ++g_trainingOpenCount;
}

// Has to run before ReleaseRoom: closing the music needs s_room.music, which the release empties.
void FinishRoom(void*) {
  Dos94_train_CloseMusic();
  soundext_ResetEnabledSfxCache();
  Train_EndRoom();
  xview_Clear_View_Update_Function();
  xview_Enable_All_View_Erase();
  xio_Clear_Key_Buttons();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
}

void ReleaseRoom(void*) {
  if (g_trainingLevels > 0) xparagrp_Free_Paragraph(g_trainingLevels);
  g_trainingLevels = 0;
  if (s_room.library) xres_Close_Resource(s_room.library);
  s_room = {};
  // The monitor's state holds pointers to this room's actors, so it is reset along with them.
  Dos94TrainMonitor_Reset();
}

void LoadLevels(void) {
  // A list can be left over from an opening that ended early, because Dos94_Train returns without
  // ReleaseRoom when its library is missing.
  if (g_trainingLevels > 0) xparagrp_Free_Paragraph(g_trainingLevels);
  VarnelResFile* missions = KsVarnel_OpenMissionResource("missions.vrf");
  g_trainingLevels = missions ? xparagrp_Res_Paragraph(missions, "level") : 0;
  if (g_trainingLevels <= 0) {
    g_trainingLevels = 0;
    Ostrel_LogWarn(kCategory, "Training room: the level list \"level\" of missions.vrf is missing");
  }
  // Without a list the total becomes 0, so the count of an earlier visit cannot linger.
  g_trainingTotalLevels = g_trainingLevels > 0 ? xparagrp_Count_Paragraph_Strings(g_trainingLevels, 0) : 0;
  if (missions) xres_Close_Resource(missions);
}

// The craft icons: the expansion's strip when it is installed and has one.
void LoadShips(const VarnelRect& canvas) {
  VarnelResFile* expansion = shipext_IsTourAvailable(4) ? xres_Open_Resource("dorvan.vrf") : nullptr;
  VarnelResFile* from = expansion ? expansion : s_room.library;
  s_room.ships = from ? xactanim_Res_Anim_Actor(from, "ships", &canvas, 0, 0, 60) : nullptr;
  // An expansion library without the strip falls back to the room's own. Without an expansion the
  // first attempt has already used that library.
  if (!s_room.ships && expansion && s_room.library)
    s_room.ships = xactanim_Res_Anim_Actor(s_room.library, "ships", &canvas, 0, 0, 60);
  if (expansion) xres_Close_Resource(expansion);
  if (s_room.ships) xactor_Set_Actor_Time(s_room.ships, 0, 0);
}

}  // namespace

const Dos94TrainRoom* Dos94Train_Room(void) { return &s_room; }

void Dos94_train_CloseMusic(void) {
  s_room.music_state = 0;
  Train_CloseMusicByExit(s_room.music);
  // Should the sound outlive the room, its old handler would read an emptied s_room, so a handler
  // that ignores the event takes its place.
  if (s_room.music) xsound_Set_Sound_User_Function(s_room.music, Cutscene_IgnoreSoundEvent);
}

// Steps the music through the states 0, 1, 2 and 4; 4 has no case and is where it rests. The steps
// wait for film frame 4, then presentation frame 273, then 753. A change of craft or level sets
// that counter back to 4, which delays the next step but does not undo an earlier one. Without a
// film the music stays in state 0.
void Dos94_train_user_Music(VarnelSound* sound, int32_t) {
  if (!sound) return;
  const int32_t frame = g_trainingPresentationFrame;
  switch (s_room.music_state) {
    case 0:
      if (!s_room.film || s_room.film->current_frame != 4) break;
      soundext_ClearTriggers();
      soundext_SetHook(sound, 0, g_trainingOpenCount > 3 ? 3 : 1, 0);
      s_room.music_state = 1;
      break;
    case 1:
      if (frame < 273) break;
      soundext_SetHook(sound, 0, 5, 0);
      s_room.music_state = 2;
      break;
    case 2:
      if (frame < 753) break;
      soundext_SetHook(sound, 0, soundext_GetMusicParam(sound, 7) <= 127 ? 3 : 2, 0);
      s_room.music_state = 4;
      break;
    default: break;
  }
}

void Dos94_train_end_Train_View(int32_t t) {
  if (t == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  Dos94Screen_FocusByKey(&s_room.focus, g_dos94TrainFocusX, g_dos94TrainFocusY, 3, 5);
  // Without a film the length is 0, so the monitor appears on the first frame and the presentation
  // counts from the start.
  const int32_t length = s_room.film ? s_room.film->length : 0;
  // Counting begins 16 frames before the film ends. With a length of 60 the counter first moves at
  // t = 44 and stands at 17 when the monitor appears at t = 60, unless a control has set it back.
  if (t >= length - 16) g_trainingPresentationFrame = (g_trainingPresentationFrame + 1) % DOS94_TRAIN_LOOP;
  if (t == length) Dos94Screen_ShowInput(s_room.monitor, true);
  if (t == 2) train_HandleSoundAction(8);
  if (t == 35) train_HandleSoundAction(9);
  train_HandleSoundAction(12);
}

void Dos94_train_user_Door(VarnelActor* actor, int32_t t) {
  if (!actor || t < 8) return;
  const int16_t last = (int16_t)(actor->frame_count > 0 ? actor->frame_count - 1 : 0);
  // With 5 pictures a door opens from state 0 to 4 in four calls and closes the same way. The
  // sounds go with leaving the first and the last picture, so a door that turns round half way
  // makes none.
  if (actor->user2) {
    if (actor->state == 0) train_HandleSoundAction(6);
    if (actor->state < last) xactor_Set_Actor_State(actor, (int16_t)(actor->state + 1), 0);
  } else {
    // The test for last > 0 keeps a door with a single picture from playing its closing sound on
    // every frame.
    if (actor->state == last && last > 0) train_HandleSoundAction(7);
    if (actor->state > 0) xactor_Set_Actor_State(actor, (int16_t)(actor->state - 1), 0);
  }
  // The mark stands for one frame: the door input sets it again while the
  // pointer stays, so a door left open closes once the pointer has gone.
  actor->user2 = 0;
  xactor_Refresh_Actor(actor);
}

int16_t Dos94_train_iupdate_Door(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                                 int16_t right, int16_t, int16_t) {
  // The doors wake with the door pictures, eight frames into the view.
  if (key || !input || xview_Get_View_Time() < 8) return 0;
  if (left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED) {
    input->word1 = kSelected;
    // The left door leads to scene 43; the right door's scene is taken from the craft chosen at
    // the moment of the click.
    input->word2 = input->id == 0 ? 43 : Dos94Train_LaunchScene(Craft());
  } else {
    input->word1 = kHovered;
  }
  if (VarnelActor* door = s_room.doors[input->id & 1]) door->user2 = 1;
  return 1;
}

void Dos94_train_iuser_Door(VarnelInput* input, int32_t) {
  if (!input) return;
  VarnelInput* hint = s_room.hint;
  VarnelInput* panel = s_room.navigation;
  if (input->word1 == kSelected) {
    // A negative scene is no destination: the click is used up and the room stays open.
    if (input->word2 >= 0) xerror_Set_Varnel_Exit(input->word2);
    input->word1 = 0;
  } else if (input->word1 == kHovered) {
    if (panel && xinpattr_Is_Input_Visible(panel)) xinpattr_Hide_Input(panel);
    // A hint that already shows this door is left alone, so a resting pointer causes no
    // repainting.
    if (hint && (!xinpattr_Is_Input_Visible(hint) || hint->word1 != input->id)) {
      hint->word1 = input->id;
      xinpattr_Show_Input(hint);
      RefreshPanel(hint);
    }
    input->word1 = 0;
  } else if (hint && xinpattr_Is_Input_Visible(hint) && hint->word1 == input->id) {
    // Both doors run this function, so each takes down only a hint that carries its own id. If the
    // right door has already claimed the hint, the left door must not hide it.
    xinpattr_Hide_Input(hint);
    if (panel) {
      xinpattr_Show_Input(panel);
      xinput_Refresh_System_Inputs();
    }
    RefreshPanel(panel);
  }
}

void Dos94_train_idraw_DoorHint(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!input || !aligned || !refresh) return;
  Dos94Screen_PrintCenteredShadowed(input->word1 == 1 ? "Enter Maze" : "Return To Spaceport", aligned, 0, 15);
}

void Dos94_train_iuser_Train(VarnelInput* input, int32_t) {
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  // The ids follow the order of the arrows table in BuildInputs: even ones step back, odd ones
  // forward.
  switch (input->id) {
    case 0: Train_StepCraft(-1); break;
    case 1: Train_StepCraft(1); break;
    case 2: Train_StepLevel(-1); break;
    case 3: Train_StepLevel(1); break;
    default: return;
  }
  RefreshPanel(s_room.navigation);
  xinput_Refresh_System_Inputs();
  g_trainingPresentationFrame = 4;
  Dos94TrainMonitor_Restart();
}

int16_t Dos94_train_iupdate_SelectionLabel(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key,
                                           int16_t left, int16_t right, int16_t, int16_t) {
  if (key || !input) return 0;
  // A press on a label replays the presentation of the craft and level already chosen.
  if (left == VARNEL_BUTTON_PRESSED || right == VARNEL_BUTTON_PRESSED) {
    g_trainingPresentationFrame = 4;
    Dos94TrainMonitor_Restart();
  }
  return 1;
}

void Dos94_train_idraw_Train(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!input || !aligned || !refresh) return;
  char text[32];
  if (input->id == 0) Train_CraftLabel(text, sizeof text);
  else Train_LevelLabel(text, sizeof text);
  xpaint_Paint_Clipped_Bevel(aligned, 38, 26, 0, 1);
  xfont_Print_Centered_Text(text, aligned, 0, 15);
}

// Runs a countdown for the robot's sounds and then its movement. The sounds come before the
// visibility test, so they go on while the robot is hidden.
void z4_update(VarnelActor* actor, int32_t t) {
  if (!actor) return;
  if (t == 1) train_HandleSoundAction(1);
  // The first wait is 48 to 63 calls. When it runs out, one of the sound actions 2 to 5 is picked
  // and the next wait is 64 to 79.
  if (t != 0 && s_room.robot_ticks != 0) {
    if (--s_room.robot_ticks == 0) {
      train_HandleSoundAction((int)(2 + Random(4)));
      s_room.robot_ticks = (int16_t)(64 + Random(16));
    }
  } else {
    s_room.robot_ticks = (int16_t)(48 + Random(16));
  }
  if (!xactor_Is_Actor_Visible(actor)) return;
  if (!xactor_Is_Actor_Active(actor)) xactor_Activate_Actor(actor);
  // Mode (user word 1): 1 moving, 0 resting; user word 2 counts the frames
  // left of it.
  if (xio_Any_Button()) {
    // A button overrides the current mode: the robot advances by whole states, and the 8 calls are
    // counted anew while the button is held. After them it rests.
    xactor_Set_Actor_State_Speed(actor, 1, 0);
    actor->user1 = 1;
    actor->user2 = 8;
  } else if (actor->user2 > 0) {
    --actor->user2;
  } else if (actor->user1 == 1) {
    xactor_Set_Actor_State_Speed(actor, 0, 0);
    actor->user1 = 0;
    // A rest lasts up to 15 calls; with 0 a new speed is drawn on the very next one.
    actor->user2 = (int16_t)Random(16);
  } else {
    // Row 3, {0, 64}, is a quarter of a state at a time and row 7 a whole one backwards. The speed
    // drawn is kept for 15 to 30 calls.
    const int16_t* speed = kRobotSpeeds[Random(8)];
    xactor_Set_Actor_State_Speed(actor, speed[0], speed[1]);
    actor->user1 = 1;
    actor->user2 = (int16_t)(15 + Random(16));
  }
}

int16_t Dos94_Train(ShellContext* shell) {
  s_room = {};
  Dos94TrainMonitor_Reset();
  s_room.focus = 9;
  // The right door's input begins at 274, so the pointer starts just outside it and does not open
  // the door by itself. The focus cell is already that door.
  xio_Set_Mouse_Position(270, 98);
  g_trainingPresentationFrame = 0;
  // The defaults are filled in only once; the stored scores are read on every visit.
  if (!g_trainingHighScoresReady) HighScore_DefaultTrain(g_trainingHighScores);
  g_trainingHighScoresReady = true;
  HighScore_ReadTrain(g_trainingHighScores);
  LoadLevels();
  // Without its library the room has neither picture nor doors: the scene
  // dispatcher shows the box naming it and goes to the room's safe screen.
  s_room.library = Dos94Screen_OpenLibrary("train.vrf");
  if (!s_room.library) return 0;

  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  // The room takes planes 60 to 100 and the monitor's view planes 0 to 50, so no picture falls
  // into both.
  xview_Set_View_ZPlane(0, 60, 100);
  VarnelRect monitor;
  // This view lies wholly above row 0, outside the 320x200 canvas, but spans the same columns as
  // the monitor's input, 74 to 246.
  xrect_Set_Rect(&monitor, 74, -114, 246, -9);
  xview_Set_View_Frame(1, &monitor);
  xview_Set_View_ZPlane(1, 0, 50);
  xview_Disable_View_Copy(1);
  // Has to follow xview_Disable_All_View_Erase, which would switch it off again.
  xview_Enable_View_Erase(1);
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  if (s_room.library) {
    s_room.film = xfilm_Res_Callback_Film(s_room.library, "train", &canvas, 0, 0, 0, FilmCallback);
    if (s_room.film && shell && shell->palette) xfilm_Set_Film_Def_Palette(s_room.film, shell->palette);
  }
  // The monitor was reset at the top of this function, so the pictures stored here are still in
  // place when Dos94TrainMonitor_Build runs.
  Dos94TrainMonitor* screen = Dos94TrainMonitor_State();
  screen->background = Still(VARNEL_ACTOR_DELT, "train-b");
  const char* const doors[2] = {"ldoor", "rdoor"};
  for (int d = 0; d < 2; ++d) {
    VarnelActor* door = s_room.doors[d] = Still(VARNEL_ACTOR_ANIM, doors[d]);
    if (door) door->user_function = Dos94_train_user_Door;
  }
  s_room.panel = Still(VARNEL_ACTOR_DELT, "panel");
  screen->screen = Still(VARNEL_ACTOR_DELT, "screen");
  s_room.robot = xactor_Find_Actor(VARNEL_ACTOR_ANIM, "z4plug");
  if (s_room.robot) s_room.robot->user_function = z4_update;
  LoadShips(canvas);
  Dos94TrainMonitor_Build(s_room.library, shell ? shell->library : nullptr);
  BuildInputs();

  train_LoadPilotProgress(g_RegisterShellPilot.name);
  // A craft outside the room's four, or one not installed, gives way to
  // the first installed one.
  if (Craft() < 0 || Craft() >= TRAIN_CRAFT_COUNT || !shipext_IsShipAvailable(Craft())) {
    // Starting from the last craft, the step forward wraps round to 0, so the search begins at the
    // first one.
    shipext_Set_Train_Ship(TRAIN_CRAFT_COUNT - 1);
    Train_StepCraft(1);
  }
  // The level comes from earlier progress and may not fit the list just loaded, so it is brought
  // into range once the craft is settled.
  Train_ClampLevel();
  xio_Set_Key_Buttons();
  OpenMusic();
  train_LoadSoundEffects();
  xview_Set_View_Update_Function(Dos94_train_end_Train_View);
  const int16_t pushed = KsScene_RunView(FinishRoom, ReleaseRoom);
  // When the view was not pushed, nothing would run these two steps later, so they run here in
  // their usual order.
  if (!pushed) {
    FinishRoom(nullptr);
    ReleaseRoom(nullptr);
  }
  return pushed;
}
