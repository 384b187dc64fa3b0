// The DOS front end's in-flight screen (scenes 360 map, 361 briefing, 362
// damage control), opened from a suspended flight: the craft of the mission
// around the player with a details box for the selected one, the briefing's
// text pages, and the order the player's systems are repaired in. "Exit"
// resumes the flight (scene 351). The map state, the map, briefing and
// repair routines, the music and the finish are the 1998 in-flight
// screen's (game98/frontend/inflight_map.h); the 320x200 layout, the
// viewport's pointer handling and the painting are this screen's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelInput;
struct VarnelRect;

enum : int16_t {
  DOS94_INFLIGHT_EXIT_SCENE = 351,
  // Ids of the screen's inputs.
  DOS94_INFLIGHT_TITLE = 0,
  DOS94_INFLIGHT_PREVIOUS_VIEW = 1,
  DOS94_INFLIGHT_NEXT_VIEW = 2,
  DOS94_INFLIGHT_SELECTION = 3,
  DOS94_INFLIGHT_PREVIOUS_ITEM = 4,
  DOS94_INFLIGHT_NEXT_ITEM = 5,
  DOS94_INFLIGHT_UP = 6,
  DOS94_INFLIGHT_LEFT = 7,
  DOS94_INFLIGHT_RIGHT = 8,
  DOS94_INFLIGHT_DOWN = 9,
  DOS94_INFLIGHT_ZOOM = 10,
  DOS94_INFLIGHT_DETAILS = 12,
  DOS94_INFLIGHT_EXIT = 13,
  DOS94_INFLIGHT_SOONER = 14,
  DOS94_INFLIGHT_LATER = 15,
};

// The viewport on the 320x200 canvas: (12,29)-(224,167).
extern const VarnelRect g_dos94InflightViewport;

// "DIS:" and the distance in hundredths: the whole part and two digits,
// bold, around a normal ".".
void Dos94_InflightUI_DistanceText(uint16_t hundredths, char* out, size_t capacity);
// The repair time of a time word t: "t/100:t%100" with two digits, or
// "Done" for 0.
void Dos94_InflightUI_RepairTimeText(uint16_t t, char* out, size_t capacity);
// The damage-control row under a pointer y relative to the viewport when a
// drag starts (-1 outside the list), and the row a held drag targets.
int Dos94_InflightUI_RepairRowAt(int y);
int Dos94_InflightUI_RepairDragTarget(int y);
// The map icon frame of an icon type in a colour group's strip at a zoom
// scale: the type's state (t - 1, 24 from 26 on), the small icons below
// scale 32 (state + 25 in the red and blue strips, + 108 in the green).
// -1 for a type that shows no icon.
int Dos94_InflightUI_IconFrame(int icon_type, int colour_group, int scale);
// What a button does (its id; `second` for the right button): views,
// items, pan and zoom, the repair order, and "Exit".
void Dos94_InflightUI_Button(int id, int second);

int16_t Dos94_InflightUI_Show(ShellContext* shell);
void Dos94_InflightUI_end_View(int32_t view_time);
int16_t Dos94_InflightUI_UpdateViewport(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                        uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void Dos94_InflightUI_ApplyShipSelection(VarnelInput* input, int32_t time);
void Dos94_InflightUI_DrawViewport(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                   int16_t refresh);
void Dos94_InflightUI_DrawLabel(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                int16_t refresh);
