// The framework's host: fills the framework's host callback table with the
// program's services (files and directories through storage, keys, mouse and
// joysticks through the input bridge, palette and video surface through the
// emulated 1998 display and the presentation, music, the host clock), opens
// and closes the framework's video modules, switches between the 640x480
// canvas and the DOS front end's 320x200 viewport, copies the canvas into the
// display's back buffer, pumps front-end audio once per host frame and opens
// mission resource libraries by name.
#pragma once
#include <cstdint>

#include "varnel/host.h"

struct VarnelResFile;
struct VarnelSound;

// What the host table reaches above the port: the emulated 1998 display's
// mode switch and the front end's music loader and streamed audio. The
// application registers it once before the port starts; KsVarnel_Init
// refuses while any entry is missing. Everything else the host table needs
// (input bridge, clock, presentation, the display's lock, palette and flip)
// lies below and is called directly.
struct KsVarnelServices {
  void (*display_rebuild_for_mode)(uint16_t mode);
  VarnelSound* (*music_load)(VarnelResFile* library, const char* name);
  void (*music_release)(void* data);
  void (*audio_update_playback)(void);
};

// Replaces the services (null clears them); refused (0) while the host is
// installed.
int KsVarnel_SetServices(const KsVarnelServices* services);
const KsVarnelServices* KsVarnel_Services(void);

// 1 when the host table is installed (also when it already was), 0 when
// storage is not bound, a required service is missing or the framework
// refuses the table or the video choices.
int KsVarnel_Init(void);
void KsVarnel_Shutdown(void);
int KsVarnel_IsInitialized(void);

// 1 when the framework's video modules are (already or now) open.
int KsVarnel_OpenVideo(void);
void KsVarnel_CloseVideo(void);
int KsVarnel_IsVideoOpen(void);

// Switches the framework between surface sets and tells the presentation
// the scene extent; the DOS front end always gets 320x200.
void KsVarnel_SetLogicalViewport(int double_pixels, int width, int height);
// 320x200 doubled when on, else the 640x480 canvas.
void VarnelDisplay_SetLowResolutionMode(int on);
// Copies the 640x480 canvas into the display's back buffer; 1 when copied.
int VarnelDisplay_CopyCanvasToBackBuffer(void);
// Stands where the 1998 front end's own code copied to the screen.
void VarnelDisplay_ForwardLegacyNoOp(void* unused);

// A game data file the framework opens, named in a message: its path in the
// player's installation folder the host reads it from (the mission's content
// for missions and briefings, the 1998 edition for sounds, the active front
// end's for the rest). The path is spelled as the framework opens it (a
// library's path without the resource module's leading ':'). Written into
// `out`, which is returned.
const char* KsVarnel_FilePath(const char* path, char* out, size_t capacity);
// The same for the last game data file the framework asked the host for
// (after a resource library's search: the last path it tried).
const char* KsVarnel_LastFilePath(char* out, size_t capacity);
// 1 when that file opened (a library refused after it is damaged), 0 when
// it did not (it is missing or cannot be read at all).
int KsVarnel_LastFileOpened(void);
// What is wrong with that file when a resource library of it did not open,
// as one sentence for a box: damaged when it opened, else missing.
const char* KsVarnel_LastLibraryProblem(void);

// Opens a mission resource library by file name (any directory part is
// dropped) from the pinned mission's content; null when it does not open.
VarnelResFile* KsVarnel_OpenMissionResource(const char* name);

// The front-end audio pump: runs at most once per input frame.
void KsVarnel_ServiceAudio(void);
// Fills the sound slots (audio pump, music type, load and release) of a
// table from the services and restarts the pump's frame memory.
void KsVarnel_ConfigureSoundHost(VarnelHost* table);
