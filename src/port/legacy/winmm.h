// The emulated CD-audio device and auxiliary-volume calls of the 1998 code.
// The game opens the "cdaudio" device through the MCI command interface,
// selects the track/minute/second/frame time format, asks for the number and
// lengths of the tracks and plays spans of them; the tracks are Ogg files
// "Track01.ogg" .. "Track30.ogg" in the installation's music folder. A worker
// thread decodes the requested span into a stream of the engine's mixer, and
// the auxiliary volume sets that stream's gain.
//
// Every call comes from the main thread; the worker exists from the first
// successful open until OstrelWinmm_Shutdown.
#pragma once
#include <cstdint>

#include "ostrel/audio/audio_stream.h"
#include "ostrel/files/vfs.h"
#include "port/legacy/win_compat.h"

enum : uint32_t {
  OSTREL_WINMM_MAX_TRACKS = 30,
  OSTREL_WINMM_FOLDER_CAPACITY = 512,  // the music folder, terminator included
  OSTREL_WINMM_PATH_CAPACITY = 1024,   // a track's path, terminator included
};

struct OstrelWinmmCdConfig {
  OstrelVfs* vfs;
  OstrelVfsRoot root;
  const char* folder;  // the music folder inside the root
};

// Makes CD audio available over the tracks in config's folder: 1, or 0 when
// the configuration is refused (no file system, an empty or too long folder)
// or the lock cannot be created.
int OstrelWinmm_ConfigureCdAudio(const OstrelWinmmCdConfig* config);
// Stops playback, ends the worker, closes the stream and forgets everything,
// the configuration included. Safe to call at any time, and again.
void OstrelWinmm_Shutdown(void);
// The mixer stream now carrying CD audio; 0 when there is none.
OstrelAudioStream OstrelWinmm_CdStream(void);

// The MCI command interface: 0 or an MCI error code.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);

// Auxiliary audio: one device (0), the CD audio, while CD audio is configured.
UINT auxGetNumDevs(void);
MMRESULT auxGetDevCapsA(UINT_PTR device, LPAUXCAPSA caps, UINT size);
MMRESULT auxGetVolume(UINT device, LPDWORD volume);
// The low word is the gain: 0xFFFF full, 0x8000 half; the high word is not read.
MMRESULT auxSetVolume(UINT device, DWORD volume);
