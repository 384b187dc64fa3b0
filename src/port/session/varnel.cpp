#include "port/session/varnel.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/input/controller_mapping.h"
#include "port/input/input.h"
#include "port/input/system_cursor.h"
#include "port/music/midi_backend.h"
#include "port/present/display.h"
#include "port/present/presentation.h"
#include "port/run/run.h"
#include "port/session/frontend.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "port/world/time.h"
#include "varnel/xbitmap.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xio.h"
#include "varnel/xres.h"
#include "varnel/xsurface.h"
#include "varnel/xvesa.h"

static KsVarnelServices s_services;
static uint8_t s_initialized;
static uint8_t s_video_open;
static uint64_t s_last_pump_frame = ~(uint64_t)0;

// The installed slots call the services as they stand, so they may not
// change under an installed host.
int KsVarnel_SetServices(const KsVarnelServices* services) {
  if (s_initialized) return 0;
  if (services)
    s_services = *services;
  else
    std::memset(&s_services, 0, sizeof s_services);
  return 1;
}

const KsVarnelServices* KsVarnel_Services(void) { return &s_services; }

int KsVarnel_IsInitialized(void) { return s_initialized; }
int KsVarnel_IsVideoOpen(void) { return s_video_open; }

// ---------------------------------------------------------------------------
// Files and directories

// Areas 2 and 3 are the user and working folders; every area above 3 names
// a root that does not exist, so storage refuses it.
static KsStorageRoot RootOfArea(unsigned int area) {
  if (area == 2) return KS_STORAGE_USER;
  if (area == 3) return KS_STORAGE_TEMP;
  return 4;
}

static int IsGameDataArea(unsigned int area) { return area <= 1; }

// Whether the text after the last '.' is exactly this three-letter
// extension, in any case.
static int HasExtension(const char* path, const char* extension) {
  const char* dot = std::strrchr(path, '.');
  return dot && SDL_strcasecmp(dot + 1, extension) == 0;
}

static const char kMissionPrefix[] = "@mission/";

// The last game data file the framework asked for, for messages.
static char s_lastDataPath[256];
// Whether that file opened (then a refusal is damage) or not (it is missing).
static int s_lastDataOpened;

// A game data file of the mission's content: the name to open there, or
// null for any other file.
static const char* MissionFileName(const char* path) {
  if (std::strncmp(path, kMissionPrefix, sizeof kMissionPrefix - 1) == 0) return path + sizeof kMissionPrefix - 1;
  return HasExtension(path, "ksi") || HasExtension(path, "brf") ? path : nullptr;
}

// The installation any other game data file is read from; 0 when there is
// none. Sounds are read from the 1998 installation whichever front end runs.
static int DataFileEdition(const char* path, KsEditionId* out_edition) {
  if (HasExtension(path, "wav")) {
    *out_edition = KS_EDITION_98;
    return 1;
  }
  const KsFrontendProfile* frontend = KsProfile_ActiveFrontend();
  if (!frontend) return 0;
  *out_edition = (KsEditionId)frontend->edition;
  return 1;
}

static void* HostFileOpen(void*, unsigned int area, const char* path, const char* mode) {
  if (!path) return nullptr;
  if (!IsGameDataArea(area)) return KsStorage_OpenRoot(RootOfArea(area), path, mode);
  if (!mode || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0)) return nullptr;
  std::snprintf(s_lastDataPath, sizeof s_lastDataPath, "%s", path);
  s_lastDataOpened = 0;
  OstrelVfsFile* file = nullptr;
  KsEditionId edition;
  if (const char* mission = MissionFileName(path))
    file = KsStorage_OpenMission(mission);
  else if (DataFileEdition(path, &edition))
    file = KsStorage_OpenInstallation(edition, path);
  s_lastDataOpened = file != nullptr;
  return file;
}

const char* KsVarnel_FilePath(const char* path, char* out, size_t capacity) {
  if (!out || capacity == 0) return out;
  KsEditionId edition;
  if (!path) {
    out[0] = '\0';
  } else if (const char* mission = MissionFileName(path)) {
    // The mission open takes a leading ':' as the content folder too.
    if (mission[0] == ':') ++mission;
    KsStorage_InstallationPath((KsEditionId)KsProfile_MissionFlight()->edition, mission, out, capacity);
  } else if (DataFileEdition(path, &edition)) {
    KsStorage_InstallationPath(edition, path, out, capacity);
  } else {
    std::snprintf(out, capacity, "%s", path);
  }
  return out;
}

const char* KsVarnel_LastFilePath(char* out, size_t capacity) { return KsVarnel_FilePath(s_lastDataPath, out, capacity); }

int KsVarnel_LastFileOpened(void) { return s_lastDataOpened; }

const char* KsVarnel_LastLibraryProblem(void) {
  return s_lastDataOpened ? "It is damaged: it cannot be read as a resource library."
                          : "It is missing or cannot be read.";
}

static size_t HostFileRead(void*, void* buffer, size_t size, size_t count, void* file) {
  return KsFile_Read(buffer, size, count, (OstrelVfsFile*)file);
}

static size_t HostFileWrite(void*, const void* buffer, size_t size, size_t count, void* file) {
  return KsFile_Write(buffer, size, count, (OstrelVfsFile*)file);
}

static int HostFileSeek(void*, void* file, int32_t offset, int origin) {
  return KsFile_Seek((OstrelVfsFile*)file, offset, origin);
}

static int32_t HostFileTell(void*, void* file) { return (int32_t)KsFile_Tell((OstrelVfsFile*)file); }

static int HostFileClose(void*, void* file) { return KsFile_Close((OstrelVfsFile*)file); }

// Game data is only ever opened by name: the framework lists and tests
// directories in the user folder alone, and no single storage root holds
// the game data of every front end, so areas 0 and 1 have no directories.
static void* HostDirOpen(void*, unsigned int area, const char* path) {
  if (IsGameDataArea(area)) return nullptr;
  return KsStorage_OpenDirectory(RootOfArea(area), path);
}

static int HostDirNext(void*, void* directory, VarnelDirEntry* entry) {
  KsDirectoryEntry found;
  if (!entry || !KsStorage_NextEntry((KsDirectory*)directory, &found)) return 0;
  static_assert(sizeof entry->name == sizeof found.name);
  std::memcpy(entry->name, found.name, sizeof entry->name);
  entry->name[sizeof entry->name - 1] = '\0';
  entry->is_directory = found.is_directory;
  entry->size = found.size;
  return 1;
}

static void HostDirClose(void*, void* directory) { KsStorage_CloseDirectory((KsDirectory*)directory); }

static int HostPathIsDir(void*, unsigned int area, const char* path) {
  if (IsGameDataArea(area)) return 0;
  return KsStorage_IsDirectory(RootOfArea(area), path);
}

// ---------------------------------------------------------------------------
// Log, input, palette and clock

// Framework levels 0 to 3; any other level is logged as an error.
// The framework names a game data file by the game's own path (its drive
// and folders, "D:\\...\\register.vrf"), which is nowhere on the player's
// machine: the file it opened last is named by its place in the player's
// installation instead.
static bool SamePathChar(char a, char b) {
  if (a == '\\') a = '/';
  if (b == '\\') b = '/';
  return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
}

// Where `path` stands in `text`, its separators and letter case aside; null when nowhere.
static const char* FindPath(const char* text, const char* path) {
  const size_t length = std::strlen(path);
  for (const char* at = text; length && *at; ++at) {
    size_t n = 0;
    while (n < length && at[n] && SamePathChar(at[n], path[n])) ++n;
    if (n == length) return at;
  }
  return nullptr;
}

static void HostLog(void*, int level, const char* format, va_list args) {
  static const OstrelLogLevel kLevels[4] = {OSTREL_LOG_TRACE, OSTREL_LOG_INFO, OSTREL_LOG_WARNING, OSTREL_LOG_ERROR};
  char message[1024];
  std::vsnprintf(message, sizeof message, format ? format : "", args);
  if (const char* at = FindPath(message, s_lastDataPath)) {
    char real[512], named[1024];
    std::snprintf(named, sizeof named, "%.*s%s%s", (int)(at - message), message,
                  KsVarnel_LastFilePath(real, sizeof real), at + std::strlen(s_lastDataPath));
    std::memcpy(message, named, sizeof message);
  }
  Ostrel_LogMessage(level >= 0 && level <= 3 ? kLevels[level] : OSTREL_LOG_ERROR, "ks.varnel", "%s", message);
}

static int HostKeyPending(void*) { return (int)KsInput_KeyPending(); }
static int HostKeyRead(void*) { return (int)KsInput_ReadKey(); }
static uint16_t HostModifierKeys(void*) { return KsInput_Modifiers(); }

static void HostMousePosition(void*, uint16_t* buttons, int16_t* x, int16_t* y) {
  uint16_t ux = 0, uy = 0;
  KsInput_MousePosition(buttons, &ux, &uy);
  *x = (int16_t)ux;
  *y = (int16_t)uy;
}

static void HostMouseMovement(void*, int16_t* dx, int16_t* dy) { KsInput_MouseMovement(dx, dy); }

static void HostMouseSetPosition(void*, int16_t x, int16_t y) { KsPresentation_WarpScene(x, y); }

static void HostMouseShow(void*, uint8_t show) { KsSystemCursor_SetDisplayCount(show ? 0 : -1); }

static int HostJoystickCount(void*) { return KsControllerMapping_Present(); }

static void HostJoystickRead(void*, int joystick, int16_t* axes, int axis_count, uint16_t* buttons) {
  int32_t xyz[3] = {0, 0, 0};
  uint32_t mask = KsInput_JoystickRead(&xyz[0], &xyz[1], &xyz[2], (int16_t)joystick);
  if (axes) {
    for (int i = 0; i < axis_count; ++i) axes[i] = i < 3 ? (int16_t)xyz[i] : 0;
  }
  if (buttons) *buttons = (uint16_t)mask;
}

static void* HostJoystickReadKs(void*, int32_t* x, int32_t* y, int32_t* z, int16_t joystick) {
  return (void*)(uintptr_t)KsInput_JoystickRead(x, y, z, joystick);
}

// The forwarder has already stored the colours in the effective palette;
// the display loads them from there. A range that starts below entry 0 is
// cut to start there; one that runs past entry 255 is cut there too, since
// the display reads the 256-entry table and nothing beyond it.
static void HostPaletteSet(void*, const uint8_t*, int first, int count) {
  if (count <= 0) return;
  if (first < 0) {
    count += first;
    first = 0;
    if (count <= 0) return;
  }
  if (first >= 256) return;
  if (count > 256 - first) count = 256 - first;
  KsDisplay_SetPalette(xsurface_Get_Effective_Palette(), first, count);
}

static uint64_t HostNowUs(void*) { return KsTime_GetElapsedUs(); }

// ---------------------------------------------------------------------------
// Video surface

static void HostVideoSetMode(void*, uint16_t mode) {
  KsPresentation_SelectBaseSource(KS_BASE_FRAMEWORK);
  s_services.display_rebuild_for_mode(mode);
  KsDisplay_LockSurface();
  KsDisplay_BindVarnelVideo();
  KsDisplay_UnlockSurface();
}

static void HostVideoLock(void*) { KsDisplay_LockSurface(); }
static void HostVideoUnlock(void*) { KsDisplay_UnlockSurface(); }

static void HostVideoCopyToPresentSurface(void*) {
  if (xsurface_Uses_Native_Vga_Presentation()) return;
  VarnelDisplay_CopyCanvasToBackBuffer();
}

static void HostVideoPresent(void*) {
  if (xsurface_Uses_Native_Vga_Presentation()) return;
  KsDisplay_Flip();
}

static void HostVideoLogicalSizeChanged(void*, int width, int height) {
  KsPresentation_SetSceneExtent(width, height);
}

// ---------------------------------------------------------------------------
// Sound

static void PumpAudio(void) {
  if (const OstrelInputSnapshot* snapshot = Ostrel_InputSnapshot()) {
    if (snapshot->frame_counter == s_last_pump_frame) return;
    s_last_pump_frame = snapshot->frame_counter;
  }
  int locks = g_surfaceLockCount;
  if (locks <= 0) {
    s_services.audio_update_playback();
    return;
  }
  // Streaming never runs under the display lock: release it as often as it
  // is held and take it back the same number of times.
  for (int i = 0; i < locks; ++i) KsDisplay_UnlockSurface();
  s_services.audio_update_playback();
  for (int i = 0; i < locks; ++i) KsDisplay_LockSurface();
}

static void HostAudioPump(void*) { PumpAudio(); }
static uint32_t HostMusicType(void*) { return KsMidiBackend_ResourceType(); }

static VarnelSound* HostMusicLoad(void*, VarnelResFile* library, const char* name) {
  return s_services.music_load(library, name);
}

static void HostMusicRelease(void*, void* data) { s_services.music_release(data); }

void KsVarnel_ServiceAudio(void) { PumpAudio(); }

void KsVarnel_ConfigureSoundHost(VarnelHost* table) {
  if (!table) return;
  table->frontend_audio_pump = HostAudioPump;
  table->music_type = HostMusicType;
  table->music_load = HostMusicLoad;
  table->music_release = HostMusicRelease;
  s_last_pump_frame = ~(uint64_t)0;
}

// ---------------------------------------------------------------------------
// Installation

// Every service is registered: a missing one would leave a slot the
// framework calls unanswered.
static int ServicesRegistered(void) {
  const KsVarnelServices& s = s_services;
  return s.display_rebuild_for_mode && s.music_load && s.music_release && s.audio_update_playback;
}

static void BuildTable(VarnelHost* table) {
  std::memset(table, 0, sizeof *table);
  table->log = HostLog;
  table->file_open = HostFileOpen;
  table->file_read = HostFileRead;
  table->file_write = HostFileWrite;
  table->file_seek = HostFileSeek;
  table->file_tell = HostFileTell;
  table->file_close = HostFileClose;
  table->dir_open = HostDirOpen;
  table->dir_next = HostDirNext;
  table->dir_close = HostDirClose;
  table->path_is_dir = HostPathIsDir;
  table->key_pending = HostKeyPending;
  table->key_read = HostKeyRead;
  table->modifier_keys = HostModifierKeys;
  table->mouse_position = HostMousePosition;
  table->mouse_movement = HostMouseMovement;
  table->mouse_set_position = HostMouseSetPosition;
  table->mouse_show = HostMouseShow;
  table->joystick_count = HostJoystickCount;
  table->joystick_read = HostJoystickRead;
  table->joystick_read_ks = HostJoystickReadKs;
  table->palette_set = HostPaletteSet;
  KsVarnel_ConfigureSoundHost(table);
  table->video_set_mode = HostVideoSetMode;
  table->video_lock = HostVideoLock;
  table->video_unlock = HostVideoUnlock;
  table->video_copy_to_present_surface = HostVideoCopyToPresentSurface;
  table->video_present = HostVideoPresent;
  table->video_logical_size_changed = HostVideoLogicalSizeChanged;
  table->now_us = HostNowUs;
}

int KsVarnel_Init(void) {
  if (s_initialized) return 1;
  s_lastDataPath[0] = '\0';
  s_lastDataOpened = 0;
  if (!KsStorage_Vfs() || !ServicesRegistered()) return 0;
  VarnelHost table;
  BuildTable(&table);
  if (!varnel_set_host(&table)) return 0;
  int native = varnel_port_Set_Native_Vga_Presentation(1);
  int backend = varnel_port_Set_Initial_Video_Backend(VARNEL_BACKEND_PLATFORM);
  if (!native || !backend) {
    varnel_clear_host();
    varnel_port_Set_Native_Vga_Presentation(0);
    varnel_port_Set_Initial_Video_Backend(VARNEL_BACKEND_SOFTWARE);
    return 0;
  }
  xcursor_port_Set_External_Presentation(1);
  KsInput_Reset();
  s_initialized = 1;
  return 1;
}

void KsVarnel_Shutdown(void) {
  if (!s_initialized) return;
  KsVarnel_CloseVideo();
  xcursor_port_Set_External_Presentation(0);
  varnel_clear_host();
  varnel_port_Set_Native_Vga_Presentation(0);
  KsInput_Reset();
  s_initialized = 0;
}

// ---------------------------------------------------------------------------
// Video modules and viewport

int KsVarnel_OpenVideo(void) {
  if (!s_initialized) return 0;
  if (s_video_open) return 1;
  int32_t width = 0, height = 0;
  KsPresentation_SceneExtent(&width, &height);
  int doubled = width == 320 && height == 200;
  xvesa_Create_Vesa_Module(doubled ? VARNEL_MODE_VGA : VARNEL_MODE_VESA);
  if (!xsurface_Create_Surface_Module()) {
    xvesa_Destroy_VESA_Module();
    return 0;
  }
  s_video_open = 1;
  KsInput_ResetPointer();
  KsPresentation_Invalidate();
  return 1;
}

void KsVarnel_CloseVideo(void) {
  if (!s_video_open) return;
  xsurface_Destroy_Surface_Module();
  xvesa_Destroy_VESA_Module();
  KsPresentation_Invalidate();
  s_video_open = 0;
}

void KsVarnel_SetLogicalViewport(int double_pixels, int width, int height) {
  if (KsProfile_DosFrontend() && KsFrontend_IsActive()) {
    double_pixels = 1;
    width = 320;
    height = 200;
  }
  int16_t set = double_pixels ? VARNEL_SURFACE_VGA : VARNEL_SURFACE_SVGA;
  if (xsurface_Has_Surface_Set(set))
    xsurface_Select_Surface_Set(set);
  else
    xbitmap_Set_VGA_Compatibility_Mode((int16_t)(double_pixels != 0), (int16_t)width, (int16_t)height);
  KsPresentation_SetSceneExtent(width, height);
  VarnelRect bounds;
  xsurface_Get_Logical_Bounds(&bounds);
  xio_Set_Mouse_Limits(&bounds);
}

void VarnelDisplay_SetLowResolutionMode(int on) {
  if (on)
    KsVarnel_SetLogicalViewport(1, 320, 200);
  else
    KsVarnel_SetLogicalViewport(0, 640, 480);
}

enum { kCanvasWidth = 640, kCanvasHeight = 480 };

int VarnelDisplay_CopyCanvasToBackBuffer(void) {
  if (g_quitRequested) return 0;
  if (xsurface_Uses_Native_Vga_Presentation()) return 0;
  const uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  if (!canvas) return 0;
  int32_t width = 0, height = 0, pitch = 0;
  uint8_t* pixels = KsDisplay_LockBackBuffer(&width, &height, &pitch);
  if (!pixels) return 0;
  int32_t columns = width < kCanvasWidth ? width : kCanvasWidth;
  int32_t rows = height < kCanvasHeight ? height : kCanvasHeight;
  if (columns > pitch) columns = pitch;  // rows never overlap
  if (columns > 0)
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(pixels + (size_t)y * (size_t)pitch, canvas + (size_t)y * kCanvasWidth, (size_t)columns);
  KsDisplay_UnlockBackBuffer();
  return 1;
}

void VarnelDisplay_ForwardLegacyNoOp(void*) {}

// ---------------------------------------------------------------------------
// Mission resources

VarnelResFile* KsVarnel_OpenMissionResource(const char* name) {
  if (!name) return nullptr;
  const char* base = std::strrchr(name, '\\');
  if (!base) base = std::strrchr(name, '/');
  if (base) name = base + 1;
  // The 1993 edition keeps its missions in the expansion's library.
  const KsFlightProfile* mission = KsProfile_MissionFlight();
  if (mission && mission->content == KS_EDITION_93 && std::strcmp(name, "missions.vrf") == 0)
    name = "DMISSION.VRF";
  char path[64];
  int written = std::snprintf(path, sizeof path, ":@mission/RESOURCE/%s", name);
  if (written < 0 || written >= 63) return nullptr;
  return xres_Open_Resource(path);
}
