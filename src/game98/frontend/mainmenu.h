// The concourse (scene 30): the front end's hub, a hall with six doors and
// a tour desk. Hovering a door opens it with a door sound and a change in
// the march music, and shows the room's name; a click leads to the room.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "port/legacy/pilot_record.h"
#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelSound;

struct MainMenuHotspot {
  int16_t left, top, right, bottom;
  int16_t door;   // door actor, -1 none
  int16_t scene;  // scene on click
};
enum : int { MAINMENU_HOTSPOT_COUNT = 7, MAINMENU_DOOR_COUNT = 6 };
extern const MainMenuHotspot g_mainMenuHotspots[MAINMENU_HOTSPOT_COUNT];
extern const char* const g_mainMenuDoorNames[MAINMENU_DOOR_COUNT];

extern KsPilotRecord g_MainMenuPilotData;
extern int16_t g_MainMenuLastMusicDoorId;  // -1 none
extern int16_t g_MainMenuFocus;
extern const int16_t g_MainMenuMouseX[8];
extern const int16_t g_MainMenuMouseY[8];
// The march and security music the door rule and the hand-over act on.
extern VarnelSound* g_mainMenuMarch;
extern VarnelSound* g_mainMenuSecurity;

// Reads the current pilot's file into g_MainMenuPilotData: 1, or 0 (a new
// pilot's record then) when it cannot be read.
int mainmenu_LoadPilotRecord(void);
// Hot spot 2 (the current tour) is there only while that tour is installed
// and active; the others always.
int mainmenu_Hotspot_Available(int hotspot);
// The available hot spot under a point, or -1.
int mainmenu_Hotspot_At(int16_t x, int16_t y);
// The scene a click leads to; the film room also stores mission outcome 16.
int16_t mainmenu_Select_Hotspot(int hotspot);
// The title label of a hot spot: 1, or 0 with an empty text.
int mainmenu_Title_Label(int hotspot, char* out, size_t capacity);

// The door-music rule of one door actor for one frame: `hovered`, the
// actor's frame and its second user word.
void mainmenu_UpdateDoorMusic(int door, int hovered, int frame, int second_word);
// The music hand-over by the exit code (music enabled only).
void mainmenu_CloseMusic_For(int16_t exit_code);
void mainmenu_CloseMusic(void);
// Its pieces: a transition loads the target piece from a library and queues
// it in the march's triggers with the hook value (the faded one fades it
// in); the named ones are those of the training, combat, film and blueprint
// rooms and the tour desk; leaving for registration stops "security" and
// fades the march out.
void mainmenu_PrepareMusicTransition(const char* library, const char* name, int hook, VarnelSound** out);
void mainmenu_PrepareFadedMusicTransition(const char* library, const char* name, int hook);
void mainmenu_TransitionToTrainingMusic(void);
void mainmenu_TransitionToCombatMusic(void);
void mainmenu_TransitionToFilmMusic(void);
void mainmenu_TransitionToBlueprintMusic(void);
void mainmenu_TransitionToTourDeskMusic(void);
void mainmenu_StopMusicForExit(void);

// The local date as "%m/%d/%y" (empty when the time cannot be converted).
// The clock can be replaced (null: the system's).
void KsMainMenu_GetDate(char* buffer, size_t size);
void KsMainMenu_SetClock(time_t (*now)(void));
// The ambient extras of a visit: bit 0 "wave" (25 December), bit 1 "wind"
// (a random number modulo 256 is 31), bit 2 "shake" (a second one is 97).
int mainmenu_Ambient_Extras(void);

// Where keyboard focus cell 0-7 puts the pointer on this screen: 1, or 0
// for a cell outside the table.
extern const int16_t g_MainMenuPointerX[8];
extern const int16_t g_MainMenuPointerY[8];
int16_t mainmenu_Focus_Pointer(int16_t cell, int16_t* x, int16_t* y);
// The open scene's last clicked hot spot (-1 none) and its title actor.
int16_t mainmenu_Selected_Hotspot(void);
VarnelActor* mainmenu_Title_Actor(void);

struct VarnelFilm;
struct VarnelInput;
struct VarnelRect;
struct VarnelResFile;

// Sound: the march (found and faded in, or loaded and started), the door
// effects and the ambient speeches.
void mainmenu_OpenMusic(VarnelResFile* unused, VarnelFilm* film);
void mainmenu_LoadSoundEffects(VarnelResFile* unused, VarnelFilm* film);
void mainmenu_PlayDoorSoundCue(int cue);  // 1 opening, 2 closing
void mainmenu_user_Music(VarnelSound* music, int32_t view_time);
void mainmenu_user_AmbientSpeech(VarnelSound* speech, int32_t view_time);

void mainmenu_Main_Menu(ShellContext* shell);
void mainmenu_end_View(int32_t view_time);
void mainmenu_user_Door(VarnelActor* actor, int32_t view_time);
void mainmenu_user_Title(VarnelActor* actor, int32_t view_time);
void mainmenu_draw_Title(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                         int16_t y, int16_t refresh);
void KsMainMenu_DrawTitle(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                          int16_t y, int16_t refresh);
void mainmenu_draw_AmbientAnimation(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                    int16_t x, int16_t y, int16_t refresh);
int16_t mainmenu_iupdate_MainMenu(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip, uint16_t key,
                                  int16_t left, int16_t right, int16_t x, int16_t y);
void mainmenu_iuser_MainMenu(VarnelInput* input, int32_t view_time);
