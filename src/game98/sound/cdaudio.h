// The 1998 flight's CD music: the recorded soundtrack played as CD-audio
// tracks through the emulated MCI device. The device opens at flight start
// (the track table is read once), plays spans of tracks in the
// track/minute/second/frame time format, and closes at flight end. Every
// failure goes to the music policy, which closes the device and turns CD
// music off for the rest of the session.
#pragma once
#include <cstdint>

enum : int32_t {
  KS_CD_MAX_TRACKS = 30,
  KS_CD_FRAMES_PER_SECOND = 75,
};

// The open MCI device, 0 when closed.
extern uint32_t g_musicCdMciDeviceId;
// 1..30 while open.
extern int32_t g_musicCdTrackCount;
// Track lengths as MCI reports them (minutes in the low byte, then seconds,
// then frames); index 0 is track 1.
extern uint32_t g_musicCdTrackCache[KS_CD_MAX_TRACKS];
// The track playing, 0 when none.
extern int32_t g_musicCdCurrentTrack;
extern int32_t g_musicCdPlaybackComplete;
// The auxiliary volume found at open and restored at close; -1 when none.
extern int64_t g_musicCdSavedAuxVolume;
// The last level given to hilevel_SetCdAuxVolume.
extern int32_t g_musicCdVolumeSetting;

// 1 when CD music is ready; otherwise 0 or the policy's answer.
int32_t CDAudio_Initialize(void);
// 1 when playing, 0 when the call does not apply, else the policy's answer.
int32_t CDAudio_PlayTrackFromTime(int32_t track, int32_t minutes, int32_t seconds);
// 1 when a track was stopped.
int32_t CDAudio_StopTrack(void);
void CDAudio_CloseDevice(void);
// A track's length in milliseconds; 0 for a track outside 1..count or a closed device.
uint32_t CDAudio_GetTrackEndTimeMs(int32_t track);
// Sets the CD auxiliary volume (0..65,535, larger is full) in both channels:
// 1 with an open device, else 0.
int32_t CDAudio_SetAuxVolume(uint32_t volume);
