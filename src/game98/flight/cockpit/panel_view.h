// The cockpit's panel files and pilot views: the view definition file of
// the player's cockpit (20 views, 75 instrument layouts and the craft's
// panel sprite set), the shared and the craft's panel sprites, the panel
// file of each view (picture, view mask and palette), and the pilot view
// switch that puts a view's panel on screen, converts its mask for the
// scene renderer, sets the 3D window and reports the view to the HUD
// capture.
//
// Every name, count and length that comes from the cockpit's files is
// checked before it is used: a file that fails a check ends the flight with
// a message naming the file. Main thread only; the callers hold the flight
// display's surface lock around view changes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/flight/cockpit/panel_files.h"

enum : uint32_t {
  PANEL_BASE_PATH_CAPACITY = 64,
};

enum : uint16_t {
  PANEL_VIEW_NONE = 0xFFFF,
  PANEL_VIEW_LABEL = 17,  // the view whose label box names the view
  PANEL_VIEW_BARE = 18,   // no cockpit: the scene fills the cockpit area
  PANEL_VIEW_SIGHT = 19,  // the radar-and-sight view
};

enum : uint8_t {
  PANEL_CLEAR_COLOUR = 251,
  PANEL_SET_RELOAD = 0xFF,  // g_hudLoadedPanelSetId: the craft's set must be read again
  PANEL_HUD_PANE = 9,
};

// A view's loaded panel: the memory handle of a preloaded panel file (0 when
// the panel is read on use) and the three resources in it.
struct KsCockpitViewResources {
  uint16_t handle;
  const uint8_t* picture;
  const uint8_t* mask;
  const uint8_t* palette;  // 64 entries of 6-bit red, green, blue
  uint32_t picture_bytes, mask_bytes, palette_bytes;
};

// The view definition file's tables.
extern KsCockpitViewDef g_hudCockpitResourceDescriptors[PANEL_VIEWS];
extern KsCockpitElementLayout g_hudElementLayouts[PANEL_ELEMENTS];
extern KsPanelSpriteSet g_hudPanelSpriteFileInfo;
extern KsCockpitViewResources g_hudCockpitResources[PANEL_VIEWS];

// Where panel_loadcontrolpanel stores the next resource, and how many bytes
// are free there. The caller sets both.
extern uint8_t* g_hudCockpitResourceWriteCursor;
extern size_t g_hudCockpitResourceWriteSpace;

// The sprite buffer's point where the craft's set begins, the set wanted and
// the set in the buffer.
extern uint8_t* g_hudPanelSpriteCraftDataStart;
extern uint8_t g_hudPanelSetId;
extern uint8_t g_hudLoadedPanelSetId;

// The cockpit's base path. The cockpit folder and the height of the cockpit
// area are set with the flight's resolution (game98/flight/ks.h).
extern char g_hudCockpitBasePath[PANEL_BASE_PATH_CAPACITY];

// The view on screen (PANEL_VIEW_NONE for none or a mirrored view), the
// mirror flag, and whether the cockpit is loaded.
extern uint16_t g_hudLoadedCockpitView;
extern uint8_t g_hudCockpitMirrorHorizontal;
extern uint8_t g_hudCockpitResourcesLoaded;

// Loads the player's cockpit at mission start: the view definition file,
// the shared sprites, the preloaded panels. A missing or refused file ends
// the flight; the cockpit then stays unloaded.
void panel_loadpaneldata(void);
// Reads path + ".INT" into the three tables; 1, or 0 after a fatal error.
int panel_loadpanelviewdefs(const char* path);
// Preloads the panel of every view of kind 1.
void panel_tryEMSforpanels(void);
// Reads the first `count` resources of folder + name + ".VRF" to
// g_hudCockpitResourceWriteCursor (which moves past them) and their
// addresses into `out`; with `sizes` their lengths too. 1, or 0 after a
// fatal error (missing file, short read, a length that is negative or does
// not fit the space).
int panel_loadcontrolpanel(const char* name, const uint8_t** out, uint32_t* sizes, int count);

// Converts a view mask of the panel file (`size` bytes) for a window
// `width` x `rows` into the scene renderer's mask buffer, mirrored when
// asked: the file bytes consumed, or -1 when the mask is refused
// (PanelFiles_ConvertMask).
int32_t panel_copymaskdata(const uint8_t* mask, size_t size, int width, int rows, int mirror);
// An all-open mask for a window `width` x `rows` into the mask buffer.
void panel_clearmaskdata(int width, int rows);

// Applies a pilot view (the view switch's second half).
void panel_dosetnewpilotview(int view);
// The ordinary view switch: nothing for a view that does not exist or is
// already selected.
void panelrts_setnewpilotview(int view);
// Rebuilds the view from scratch, even when it is selected.
void panel_forcenewviewdir(int view);

// Frees the preloaded panels and forgets the cockpit.
void panel_freepanelresources(void);
// The cockpit's tables for the HUD capture.
void panel_bindcapture(void);
void panel_unbindcapture(void);
