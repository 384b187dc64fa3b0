// The flight music script: nine states, each a bank of named points that
// play a cue and name the points that may follow, plus entry rows used when
// the music enters the state; one-off sequences with priorities; a shuffle
// bag per point so that the next point is drawn without repeating itself;
// the script's own two-register random generator; and the marker action at
// which the chosen cue takes over the parts of the playing one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sonary/core/types.h"

enum : int32_t {
  KS_MUSIC_STATES = 9,
  KS_MUSIC_NO_STATE = 9,     // no script music
  KS_MUSIC_NO_SEQUENCE = 9,  // no pending sequence
  KS_MUSIC_MAX_DESTS = 4,
};

// One script point; an empty key marks an entry row.
struct KsMusicSdp {
  char key[5];
  char cue[5];
  uint8_t count;  // destinations, 0..4
  uint8_t bag;    // bit i: destination i not drawn yet in this cycle; 0 refills
  char dests[KS_MUSIC_MAX_DESTS][5];
};
static_assert(sizeof(KsMusicSdp) == 32);
static_assert(offsetof(KsMusicSdp, count) == 10 && offsetof(KsMusicSdp, bag) == 11 && offsetof(KsMusicSdp, dests) == 12);

// A bank: its named points, then nine entry rows (row k used when the music
// enters from state k, or for sequence k in the sequence table).
struct KsMusicBank {
  KsMusicSdp* points;
  int32_t named;
  KsMusicSdp* rows;
};

extern KsMusicBank g_musicStateSdpBanks[KS_MUSIC_STATES];
extern KsMusicBank g_musicSequenceData;
extern const uint8_t g_musicSequencePriorities[9];

extern int32_t g_musicCurrentState;
extern KsMusicSdp* g_musicCurrentSdp;
extern SonarySoundId g_musicCurrentSoundId;
extern SonarySoundId g_musicNextSoundId;
extern SonarySoundId g_musicPreviousSoundId;
extern SonarySoundId g_musicSequenceSoundId;
extern int32_t g_musicCurrentSequence;
extern int32_t g_musicSequencePriority;
extern int32_t g_musicScriptIntensity;
extern uint32_t g_musicScriptRandomStateA;
extern uint32_t g_musicScriptRandomStateB;
extern int32_t g_musicScriptChoiceError;

// Rebuilds the banks (every bag full again), seeds the generator and
// clears the script state.
void Dos94_fscript_MsStartScript(void);
// The four sound ids cleared and the state 9 (the catalogue was emptied).
void Dos94_fscript_ResetSounds(void);
void Dos94_fscript_ChangeState(int32_t state);
void Dos94_fscript_PlaySequence(int32_t sequence);
void Dos94_fscript_DispatchMusicEvent(int32_t event);
void Dos94_fscript_SetAttributeValue(int32_t flag, int32_t value);
void Dos94_fscript_MsRefreshScript(void);
// low + ((high - low + 1) x ((A + B) mod 65,536)) >> 16 after stepping both registers.
int32_t Dos94_fscript_GetRandom(int16_t low, int16_t high);
// Draws a destination index of the point from its bag.
int32_t Dos94_fscript_ChooseDest(KsMusicSdp* point);
// The cue name a sequence plays, or null.
const char* Dos94_fscript_SelectSequence(int32_t sequence);
// The point that the point's next draw leads to in the current state's bank.
KsMusicSdp* Dos94_fscript_SelectSdp(KsMusicSdp* point);
// The first named point of the bank whose key is `key`, else its first entry row.
KsMusicSdp* Dos94_fscript_FindPoint(const KsMusicBank* bank, const char* key);

// The marker action: the pending sequence or the chosen next cue starts and
// takes over the playing cue's parts.
int32_t Dos94_fcallbk_CbDoCallback(void);

// The 1998 flight code's names for the same operations.
void fscript_DispatchMusicEvent(int32_t event);
void fscript_ChangeState(int32_t state);
void fscript_PlaySequence(int32_t sequence);
KsMusicSdp* fscript_SelectSdp(KsMusicSdp* point);
const char* fscript_SelectSequence(int32_t sequence);
int32_t fscript_ChooseDest(KsMusicSdp* point);
int32_t fscript_GetRandom(int16_t low, int16_t high);
