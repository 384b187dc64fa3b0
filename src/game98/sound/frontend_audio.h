// The 1998 front end's recorded audio: the media device (the DirectSound
// device and its primary buffer), and one music file or ambient loop at a
// time from the installation's disc folder. Short files play from one
// whole buffer; long ones stream through the framework's stream engine 1
// into a 500,000-byte ring that the audio pump refills once per frame.
#pragma once
#include <cstdint>

#include "port/legacy/win_compat.h"
#include "varnel/xmemhdl.h"

enum : uint32_t {
  KS_FRONTEND_RING_BYTES = 500000,
  KS_FRONTEND_RING_HALF = 250000,
  KS_FRONTEND_READ_BYTES = 64000,
  KS_FRONTEND_WHOLE_FILE_MAX = 251000,  // longer files stream
  KS_FRONTEND_HEADER_BYTES = 90,
};

extern LPDIRECTSOUNDBUFFER g_frontendAudioBuffer;
extern int32_t g_frontendUsesStreamBuffer;
extern int32_t g_frontendLoopAsSfx;
extern VarnelHandle g_frontendStreamReadHandle;
extern uint32_t g_frontendStreamWriteOffset;
extern uint32_t g_frontendWaveDataOffset;
extern uint32_t g_frontendPlayCursor;
extern uint32_t g_frontendPreviousPlayCursor;
extern uint32_t g_frontendBytesPlayed;
extern int32_t g_frontendPreviousCursorDistance;
extern int32_t g_frontendRefillEnabled;
extern int32_t g_frontendSavedRefillEnabled;
extern uint32_t g_frontendRefillRequestBytes;
extern int32_t g_frontendDrainPending;
extern int32_t g_frontendPlaybackStarted;
extern int8_t g_frontendPauseDepth;

int KsMediaDevice_Init(HWND window);
void KsMediaDevice_Shutdown(void);
LPDIRECTSOUNDBUFFER KsMediaDevice_Primary(void);

// 1 when skipped or streaming, 0 otherwise.
int32_t FrontendAudio_PlayFile(const char* path, int32_t loop_as_sfx);
int32_t FrontendAudio_StartStreamFile(const char* path);
// The total bytes played since the stream started.
uint32_t FrontendAudio_UpdatePlayback(void);
void FrontendAudio_RefillStreamBuffer(void);
// The ring and the read area when missing: the data bytes already placed, or -1.
int32_t FrontendAudio_CreateStreamBuffers(void);
void FrontendAudio_StopAndRelease(void);
void FrontendAudio_Pause(void);
void FrontendAudio_Resume(void);

// Reads the first 90 bytes of stream file `stream` and creates a buffer of
// `capacity` bytes in its format holding the data bytes found among them:
// their count, or -1 (then *out is null).
int32_t KsFrontendAudio_CreateBufferFromStreamHeader(LPDIRECTSOUNDBUFFER* out, uint32_t capacity,
                                                     uint32_t* data_offset, int16_t stream);
void KsFrontendAudio_ApplyVolume(void);
// The volume level 0..127 of front-end audio from the preferences.
int32_t KsFrontendAudio_Volume(void);
