/*
 * Plays CD-audio tracks through MCI commands and sets their loudness through the auxiliary volume
 * devices. Initialization saves the volume, opens the device, selects the time format and caches
 * each track's length; playing and length queries then work from that cache without asking the
 * device again. The globals below are the whole state, and a device id of 0 makes the play, stop
 * and volume calls return 0. A failed open, metadata query or play command goes through FailCd,
 * which closes the device and disables CD music.
 */
#include "game98/sound/cdaudio.h"

#include <cstring>

#include "game98/world/flight.h"
#include "port/legacy/winmm.h"
#include "port/music/music_policy.h"

uint32_t g_musicCdMciDeviceId = 0;
int32_t g_musicCdTrackCount = 0;
uint32_t g_musicCdTrackCache[KS_CD_MAX_TRACKS] = {};
int32_t g_musicCdCurrentTrack = 0;
int32_t g_musicCdPlaybackComplete = 0;
int64_t g_musicCdSavedAuxVolume = -1;
int32_t g_musicCdVolumeSetting = 0;

namespace {

// The tracks the flight music cannot do without.
const int32_t kRequiredTracks[] = {2, 3, 7};

// Both tests matter: the auxiliary list can also hold devices that are not CD audio, or that have
// no volume to set.
bool IsCdVolumeDevice(UINT device) {
  AUXCAPSA caps = {};
  if (auxGetDevCapsA(device, &caps, sizeof caps) != 0) return false;
  return caps.wTechnology == AUXCAPS_CDAUDIO && (caps.dwSupport & AUXCAPS_VOLUME) != 0;
}

// Sets every CD-audio auxiliary device with a volume control.
void SetCdDevicesVolume(DWORD volume) {
  const UINT count = auxGetNumDevs();
  for (UINT device = 0; device < count; ++device)
    if (IsCdVolumeDevice(device)) auxSetVolume(device, volume);
}

// The auxiliary volume packs left in the low word and right in the high word: level 0x8000 becomes
// 0x80008000.
DWORD BothChannels(uint32_t level) { return (DWORD)(level & 0xFFFFu) | ((DWORD)(level & 0xFFFFu) << 16); }

void SaveCdVolume(void) {
  const UINT count = auxGetNumDevs();
  for (UINT device = 0; device < count; ++device) {
    DWORD volume = 0;
    // The first matching device that answers supplies the saved level. It is held in 64 bits so
    // that -1 stays distinct from a full volume of 0xFFFFFFFF.
    if (IsCdVolumeDevice(device) && auxGetVolume(device, &volume) == 0) {
      g_musicCdSavedAuxVolume = volume;
      return;
    }
  }
}

// The out value is written even when the command fails, so callers test the returned error before
// using it.
MCIERROR Status(DWORD item, DWORD flags, DWORD track, DWORD_PTR* out) {
  MCI_STATUS_PARMS status = {};
  status.dwItem = item;
  status.dwTrack = track;
  MCIERROR result = mciSendCommandA(g_musicCdMciDeviceId, MCI_STATUS, flags, (DWORD_PTR)&status);
  *out = status.dwReturn;
  return result;
}

// Passing this check also makes track - 1 a valid index into the length cache.
bool Applies(int32_t track) {
  return g_musicCdMciDeviceId != 0 && track >= 1 && track <= g_musicCdTrackCount;
}

// A failing device is closed, its tracks forgotten and CD music disabled for
// the session. Returns 0.
int32_t FailCd(const char* reason) {
  CDAudio_CloseDevice();
  g_musicCdTrackCount = 0;
  KsMusicPolicy_DisableCd(reason);
  return 0;
}

// The frame part is rounded down to whole milliseconds: 3 min 20 s 45 frames gives 180,000 +
// 20,000 + 600 = 200,600.
uint32_t LengthMs(uint32_t msf) {
  return MCI_MSF_MINUTE(msf) * 60000u + MCI_MSF_SECOND(msf) * 1000u +
         MCI_MSF_FRAME(msf) * 1000u / KS_CD_FRAMES_PER_SECOND;
}

}  // namespace

int32_t CDAudio_Initialize(void) {
  if (!g_flightMainWindowHandle || !KsMusicPolicy_CdAvailable()) return 0;
  // Closing comes before the volume is saved, because it puts back any level saved earlier;
  // otherwise the game's own setting could be saved as the original.
  CDAudio_CloseDevice();
  g_musicCdTrackCount = 0;
  g_musicCdSavedAuxVolume = -1;
  SaveCdVolume();

  MCI_OPEN_PARMSA open = {};
  open.lpstrDeviceType = "cdaudio";
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, (DWORD_PTR)&open) != 0)
    return FailCd("Cannot open CD music");
  g_musicCdMciDeviceId = open.wDeviceID;

  MCI_SET_PARMS set = {};
  // Selected before any position is sent, since the play command passes track-relative times in
  // this format.
  set.dwTimeFormat = MCI_FORMAT_TMSF;
  if (mciSendCommandA(g_musicCdMciDeviceId, MCI_SET, MCI_SET_TIME_FORMAT, (DWORD_PTR)&set) != 0)
    return FailCd("Cannot read CD music metadata");

  DWORD_PTR count = 0;
  if (Status(MCI_STATUS_NUMBER_OF_TRACKS, MCI_STATUS_ITEM, 0, &count) != 0)
    return FailCd("Cannot read CD music metadata");
  // The upper limit keeps the loop below inside g_musicCdTrackCache.
  if (count < 1 || count > KS_CD_MAX_TRACKS) return FailCd("Invalid CD music track count");
  g_musicCdTrackCount = (int32_t)count;

  for (int32_t track = 1; track <= g_musicCdTrackCount; ++track) {
    DWORD_PTR length = 0;
    if (Status(MCI_STATUS_LENGTH, MCI_STATUS_ITEM | MCI_TRACK, (DWORD)track, &length) != 0)
      return FailCd("Cannot read a CD music track length");
    g_musicCdTrackCache[track - 1] = (uint32_t)length;
  }

  // More than six tracks means the entry for track 7 was read from this disc; a length of 0 counts
  // as missing.
  bool required = g_musicCdTrackCount > 6;
  for (int32_t track : kRequiredTracks) required = required && g_musicCdTrackCache[track - 1] != 0;
  if (!required) return FailCd("Required CD music tracks 2, 3 and 7 are unavailable");
  return 1;
}

int32_t CDAudio_PlayTrackFromTime(int32_t track, int32_t minutes, int32_t seconds) {
  if (!Applies(track) || !KsMusicPolicy_CdAvailable()) return 0;
  // The start must lie before the track's end: a track of exactly 3:20 accepts 3:19 and refuses
  // 3:20. A track of length 0 accepts no start at all.
  const uint32_t length = g_musicCdTrackCache[track - 1];
  // Negative positions are refused with the others rather than wrapped into
  // huge unsigned times.
  if (minutes < 0 || seconds < 0 || minutes > 255 || seconds > 59 ||
      (uint32_t)minutes * 60000u + (uint32_t)seconds * 1000u >= LengthMs(length))
    return FailCd("Invalid CD music start position");

  MCI_PLAY_PARMS play = {};
  // With MCI_NOTIFY, the system posts a message to this window when the play command ends.
  play.dwCallback = (DWORD_PTR)g_flightMainWindowHandle;
  play.dwFrom = MCI_MAKE_TMSF((DWORD)track, (DWORD)minutes, (DWORD)seconds, 0);
  // Ending at the track's own length stops playback there instead of running on into the next
  // track.
  play.dwTo = MCI_MAKE_TMSF((DWORD)track, MCI_MSF_MINUTE(length), MCI_MSF_SECOND(length), MCI_MSF_FRAME(length));
  if (mciSendCommandA(g_musicCdMciDeviceId, MCI_PLAY, MCI_NOTIFY | MCI_FROM | MCI_TO, (DWORD_PTR)&play) != 0)
    return FailCd("Cannot play CD music");
  // Updated only once the command is accepted, so a refused start never appears as the current
  // track.
  g_musicCdPlaybackComplete = 0;
  g_musicCdCurrentTrack = track;
  return 1;
}

int32_t CDAudio_StopTrack(void) {
  if (!g_musicCdMciDeviceId || !g_musicCdCurrentTrack) return 0;
  mciSendCommandA(g_musicCdMciDeviceId, MCI_STOP, 0, 0);
  g_musicCdCurrentTrack = 0;
  g_musicCdPlaybackComplete = 0;
  return 1;
}

void CDAudio_CloseDevice(void) {
  if (g_musicCdMciDeviceId) {
    if (g_musicCdCurrentTrack) mciSendCommandA(g_musicCdMciDeviceId, MCI_STOP, 0, 0);
    mciSendCommandA(g_musicCdMciDeviceId, MCI_CLOSE, 0, 0);
    g_musicCdMciDeviceId = 0;
    std::memset(g_musicCdTrackCache, 0, sizeof g_musicCdTrackCache);
    g_musicCdCurrentTrack = 0;
    g_musicCdPlaybackComplete = 0;
  }
  // Outside the device test on purpose: the volume is saved before the device opens, so a failed
  // open must still put it back. Resetting to -1 afterwards makes a second close leave the volume
  // alone.
  if (g_musicCdSavedAuxVolume >= 0) SetCdDevicesVolume(BothChannels((uint32_t)g_musicCdSavedAuxVolume));
  g_musicCdSavedAuxVolume = -1;
}

uint32_t CDAudio_GetTrackEndTimeMs(int32_t track) {
  return Applies(track) ? LengthMs(g_musicCdTrackCache[track - 1]) : 0;
}

int32_t CDAudio_SetAuxVolume(uint32_t volume) {
  if (!g_musicCdMciDeviceId) return 0;
  // Clamped first, because BothChannels keeps only 16 bits and would turn 0x10000 into silence.
  SetCdDevicesVolume(BothChannels(volume > 0xFFFFu ? 0xFFFFu : volume));
  return 1;
}
