/*
 * Strings short cues into continuous music by walking a graph of points, one bank per state.
 * Starting parses the text tables into a shared pool. From then on, a state change or a refresh
 * queues the next cue, and the marker trigger on the playing cue calls back to start it and move
 * the trigger along. A sequence cue, once accepted, is played ahead of the queued cue. The globals
 * hold the whole position in the script, and nearly every entry point depends on the dispatch
 * gate, a valid state or a live instance.
 */
#include "sonary/sound/fscript.h"

#include <cstring>
#include <initializer_list>

#include "sonary/core/commands.h"
#include "sonary/core/kestra_commands.h"
#include "sonary/sound/flight_music.h"

KsMusicBank g_musicStateSdpBanks[KS_MUSIC_STATES];
KsMusicBank g_musicSequenceData;
// Indexed by sequence. A pending sequence is replaced only by one of strictly higher priority, so
// sequence 7 with priority 8 can't be displaced, and sequences 2 and 8 displace nothing.
const uint8_t g_musicSequencePriorities[9] = {3, 5, 1, 7, 4, 6, 2, 8, 1};

int32_t g_musicCurrentState = KS_MUSIC_NO_STATE;
// While a cue is queued this is the point of that queued cue, not of the one playing, so the next
// selection continues from the right place.
KsMusicSdp* g_musicCurrentSdp = nullptr;
// In these four ids 0 means none. The sequence id is a cue waiting for the marker, and is cleared
// once it has become the current one.
SonarySoundId g_musicCurrentSoundId = 0;
SonarySoundId g_musicNextSoundId = 0;
SonarySoundId g_musicPreviousSoundId = 0;
SonarySoundId g_musicSequenceSoundId = 0;
int32_t g_musicCurrentSequence = KS_MUSIC_NO_SEQUENCE;
int32_t g_musicSequencePriority = 0;
int32_t g_musicScriptIntensity = 0;
uint32_t g_musicScriptRandomStateA = 0x12345678;
uint32_t g_musicScriptRandomStateB = 0xEDCBA987;
int32_t g_musicScriptChoiceError = 0;

namespace {

// The script, one bank per state. Each point is written "KEY(CUE)>DEST
// DEST"; the cue is the key where none is given. The nine entry rows of a
// bank are separated by "|".
struct BankText {
  // The first point of a bank is the one started from silence, so its place in the text matters.
  // The order of the others does not affect lookups as long as keys are unique.
  const char* points;
  // Row n is used when the script comes from state n, so the nine rows must stay in state order.
  const char* rows;
};

// Several keys can share one cue and still lead to different places, as CR2A and CR2B both play
// CR02. A destination written twice, like DG22 under DG21, takes two of the point's bag bits and
// is drawn more often.
const BankText kStateBanks[KS_MUSIC_STATES] = {
    {"CR00>CR1A; CR1A(CR01)>CR2B CR3B; CR2A(CR02)>CR3A; CR3A(CR03)>CR6B CR2B; CR4A(CR04)>CR5B CR6B; "
     "CR5A(CR05)>CR3B CR2B; CR6A(CR06)>CR4B CR3B; CR2B(CR02)>CR4C; CR3B(CR03)>CR2C; CR4B(CR04)>CR3C CR5A; "
     "CR5B(CR05)>CR6C; CR6B(CR06)>CR5C; CR2C(CR02)>CR4D CR4A; CR3C(CR03)>CR5D; CR4C(CR04)>CR6D; "
     "CR5C(CR05)>CR2D CR1A; CR6C(CR06)>CR3D; CR2D(CR02)>CR4C CR6A; CR3D(CR03)>CR5C; CR4D(CR04)>CR5B; "
     "CR5D(CR05)>CR2A; CR6D(CR06)>CR3B; DG-C>CR1A",
     "DG-C|DG-C|DG-C|DG-C|DG-C|DG-C|DG-C|DG-C|DG-C"},
    {"DG00(DG14)>DG01; DG01>DG02 DG03; DG02>DG03 DG13; DG03>DG04 DG14 DG18; DG13>DG01 DG04; DG14>DG02 DG04; "
     "DG18>DG01 DG04; DG04>DG01 DG02 DG12 DG36; DG11>DG03 DG33; DG12>DG02 DG03 DG36 DG32; DG15>DG02 DG03; "
     "DG16>DG03 DG04 DG34; DG17>DG25 DG26 DG35; DG21>DG22 DG22 DG13; DG22>DG01 DG02 DG03; DG23>DG24 DG24 DG15; "
     "DG24>DG03 DG04 DG17; DG25>DG35 DG15 DG16; DG26>DG25 DG04; DG27>DG17 DG25 DG35 DG11; DG31>DG03 DG23 DG13; "
     "DG32>DG04 DG15 DG27; DG33>DG04 DG14; DG34>DG35 DG12; DG35>DG15 DG16 DG18; DG36>DG03 DG25 DG26 DG17; "
     "CR-D>DG01; AX-D>DG01 DG03",
     "CR-D|DG01 DG03|DG12 DG13 DG15 DG18|DG12 DG13 DG15 DG18|AX-D|DG13|DG13|DG13|DG13"},
    {"CH01>CH11; CH02>CH12; CH03>CH16; CH04>CH05; CH05>CH17; CH06>CH18; CH07>CH19; CH08>CH15; CH11>CH02; "
     "CH12>CH13; CH13>CH14; CH14>CH03; CH15>CH01; CH16>CH04; CH17>CH06; CH18>CH07; CH19>CH08; "
     "CR-D>CH01 CH03 CH06; AX-D>CH01 CH03 CH06",
     "CR-D|CH01 CH03 CH06|CH01 CH03 CH06|CH01 CH03 CH06|AX-D|CH01 CH03 CH06|CH01|CH01|CH01"},
    {"FL03>FL04 FL01; FL04>FL09 FL02; FL09>FL05 FL01; FL01>FL02 FL07; FL02>FL09 FL05; FL05>FL06 FL01; "
     "FL06>FL07 FL03; FL07>FL08 FL02; FL08>FL09 FL04; CR-D>FL03; AX-D>FL03",
     "CR-D|FL03|FL03|FL03|AX-D|FL03|FL03|FL03|FL03"},
    {"AX01>AX02 AX03; AX02>AX03 AX05; AX03>AX04 AX06; AX04>AX05 AX01; AX05>AX06 AX01; AX06>AX01 AX02; DG-A>AX01",
     "DG-A|DG-A|DG-A|DG-A|DG-A|DG-A|DG-A|DG-A|DG-A"},
    {"GH00>GH01 GH02 GH03 GH07; GH01>GH04 GH07 GH12; GH02>GH03 GH06 GH12; GH03>GH01 GH05 GH11; "
     "GH04>GH05 GH06 GH11; GH05>GH02 GH07 GH14; GH06>GH01 GH03 GH13; GH07>GH02 GH04 GH14; GH11>GH05 GH07; "
     "GH12>GH03 GH04; GH13>GH01 GH02; GH14>GH02 GH06",
     "GH01 GH02 GH03 GH07|GH01 GH02 GH03 GH07|GH01 GH02 GH03 GH07|GH01 GH02 GH03 GH07|GH01 GH02 GH03 GH07|"
     "GH01 GH02 GH03 GH07|GH01 GH02 GH03 GH07|GH01 GH02 GH03 GH07|GH01 GH02 GH03 GH07"},
    {"SU01>SU11; SU02>SU12; SU11>SU02; SU12>SU01; DG-S>SU01", "DG-S|DG-S|DG-S|DG-S|DG-S|DG-S|DG-S|DG-S|DG-S"},
    {"TR-T>TR01; TR01>TR02 TR05 TR13; TR02>TR03 TR06 TR22; TR03>TR04 TR09 TR25; TR04>TR26 TR08 TR23; "
     "TR05>TR06 TR04 TR12 TR22; TR06>TR36 TR32 TR23; TR07>TR09 TR33 TR24 TR26; TR08>TR31 TR34 TR25; "
     "TR09>TR23 TR08 TR21; TR11>TR07 TR24; TR12>TR09 TR25; TR13>TR06 TR26; TR21>TR02 TR36 TR33; "
     "TR22>TR01 TR35; TR23>TR01 TR08 TR35; TR24>TR03 TR35 TR34; TR25>TR05 TR09 TR31; "
     "TR26>TR02 TR03 TR36 TR32; TR31>TR36 TR24; TR32>TR22 TR34; TR33>TR25 TR24 TR26; TR34>TR01 TR11 TR21; "
     "TR35>TR34 TR04 TR21; TR36>TR03 TR32",
     "TR01|TR01|TR01|TR01|TR01|TR01|TR01|TR01|TR01"},
    {"TR01>TR02 TR05 TR13; TR02>TR03 TR06; TR03>TR04 TR09; TR04>TR07 TR08; TR05>TR06 TR04 TR12; "
     "TR06>TR01 TR32; TR07>TR09 TR33; TR08>TR31 TR35; TR09>TR03 TR08; TR11>TR07 TR09; TR12>TR09 TR02; "
     "TR13>TR06 TR01; TR31>TR02 TR11; TR32>TR03 TR34; TR33>TR05 TR04; TR34>TR01 TR11; TR35>TR34 TR04; "
     "TR00>TR02 TR05 TR13",
     "TR00|TR00|TR00|TR00|TR00|TR00|TR00|TR00|TR00"},
};

// Here the row number is the sequence number. Only sequence 6 has a choice, among four cues, and
// the points have no destinations because a sequence plays a single cue.
const BankText kSequenceBank = {
    "EM01; EM11; EM21; EM31; RB01; RB11; RB21; RB22; RB23; RB24; RB31; TR41",
    "EM01|EM11|EM21|EM31|RB01|RB11|RB21 RB22 RB23 RB24|RB31|TR41"};

// Room for every point of the nine banks and the sequence table.
constexpr int kPointCapacity = 288;
// Banks and the current point refer to this array by address, so a rebuild reuses the slots and
// makes earlier pointers describe new contents.
KsMusicSdp g_points[kPointCapacity];
int g_pointCount = 0;

// Copies a name of up to four characters ending at a space, ';', '(', ')',
// '>', '|' or the end of the text.
const char* ReadName(const char* text, char out[5]) {
  // Clearing all five bytes pads short names with zeros, so names can later be copied and compared
  // as fixed five-byte blocks.
  memset(out, 0, 5);
  int n = 0;
  while (*text && !strchr(" ;()>|", *text)) {
    // Characters past the fourth are skipped rather than left in the text, so the parser still
    // stops at the delimiter.
    if (n < 4) out[n++] = *text;
    ++text;
  }
  return text;
}

const char* SkipSpaces(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

// Reads destinations up to ';', '|' or the end.
const char* ReadDests(const char* text, KsMusicSdp* point) {
  for (;;) {
    text = SkipSpaces(text);
    if (!*text || *text == ';' || *text == '|') return text;
    char name[5];
    text = ReadName(text, name);
    // Names beyond the limit are read and dropped, which keeps the parser in step with the text.
    if (point->count < KS_MUSIC_MAX_DESTS) memcpy(point->dests[point->count++], name, 5);
  }
}

KsMusicSdp* NewPoint() {
  // Each named point and each entry row takes one slot, so longer bank texts need a matching
  // kPointCapacity.
  KsMusicSdp* point = &g_points[g_pointCount++];
  memset(point, 0, sizeof *point);
  return point;
}

// Parses the points first and the rows second, so both form unbroken runs in the pool and can be
// indexed from their start. "CR1A(CR01)>CR2B CR3B" becomes key CR1A, cue CR01 and two
// destinations.
void BuildBank(const BankText& text, KsMusicBank* bank) {
  bank->points = &g_points[g_pointCount];
  bank->named = 0;
  for (const char* p = text.points; *p;) {
    p = SkipSpaces(p);
    KsMusicSdp* point = NewPoint();
    p = ReadName(p, point->key);
    // The key serves as the cue unless a name in brackets overwrites it.
    memcpy(point->cue, point->key, 5);
    if (*p == '(') {
      p = ReadName(p + 1, point->cue);
      if (*p == ')') ++p;
    }
    if (*p == '>') p = ReadDests(p + 1, point);
    if (*p == ';') ++p;
    ++bank->named;
  }
  bank->rows = &g_points[g_pointCount];
  for (const char* p = text.rows; *p;) {
    // A row is a point with destinations only. Its key and cue stay empty, which is how a failed
    // lookup can be recognised later.
    p = ReadDests(p, NewPoint());
    if (*p == '|') ++p;
  }
}

bool Gate() { return g_musicEventDispatchGate != 0; }

void ClearTrigger(SonaryInstance* instance, SonarySoundId sound) { sonary_clear_trigger(instance, sound, -1, -1); }
void ForgetSound(SonaryInstance* instance, SonarySoundId sound) { sonary_forget_sound(instance, sound); }

// Run before a new marker trigger is set, so that a single flight cue carries one at a time.
void ClearAllTriggers() { KsFlightMusic_ForEachId(ClearTrigger); }

// A missing cue: every cue is forgotten in the music system and the script
// falls back to no music.
void ForgetAllAndStop() {
  // The loaded cue data stays in the catalogue. Only the music system's sounds are forgotten, and
  // the next state change starts from silence.
  KsFlightMusic_ForEachId(ForgetSound);
  g_musicCurrentState = KS_MUSIC_NO_STATE;
}

// The trigger action at a cue's marker: the next cue takes over.
void AtMarker(int64_t, const int64_t*) { Dos94_fcallbk_CbDoCallback(); }

void SetMarkerTrigger(SonaryInstance* instance, SonarySoundId sound) {
  SonaryCommand command = {};
  command.kind = SONARY_COMMAND_MARKER_FN;
  command.marker_fn = AtMarker;
  sonary_set_trigger(instance, sound, 1, &command);
}

int32_t StartMusic(SonarySoundId sound) {
  const KsFlightMusicHost* host = KsFlightMusic_Host();
  // Id 0 is the answer for a missing cue, so it fails here without reaching the host.
  if (!sound || !host) return -1;
  return host->start_music(sound);
}

SonarySoundId CueOf(const KsMusicSdp* point) { return Dos94_fmusic_fmLoadSound(point ? point->cue : nullptr); }

// Steps 2 and 3 of a state change: the entry row of the new bank (row `new_state`
// while a sequence is pending, else row `old_state`) names the point whose
// cue follows the playing one at its marker.
void ChooseEntry(int32_t new_state, int32_t old_state) {
  KsMusicBank* bank = &g_musicStateSdpBanks[new_state];
  // Going from state 3 to state 1 uses row 3 of bank 1 and draws from DG12, DG13, DG15 and DG18.
  // With a sequence pending, row 1 applies instead and gives DG01 or DG03, since the sequence will
  // already have broken the link to the old state.
  KsMusicSdp* row = &bank->rows[g_musicSequenceSoundId ? new_state : old_state];
  KsMusicSdp* q = row;
  if (row->count) q = Dos94_fscript_FindPoint(bank, row->dests[Dos94_fscript_ChooseDest(row)]);
  SonarySoundId cue = CueOf(q);
  // The comparison is by cue, not by point. If the entry would repeat what is playing, the walk
  // moves one destination further.
  if (cue && cue == g_musicCurrentSoundId) {
    const int32_t d = Dos94_fscript_ChooseDest(q);
    if (q->count) q = Dos94_fscript_FindPoint(bank, q->dests[d]);
    cue = CueOf(q);
  }
  if (!cue) {
    g_musicCurrentState = KS_MUSIC_NO_STATE;
    return;
  }
  // The cue is already queued, so the current point and the hook are left as they are.
  if (cue == g_musicNextSoundId) return;
  g_musicNextSoundId = cue;
  g_musicCurrentSdp = q;
  // The hook goes on the cue that is playing, not on the one just queued.
  if (SonaryInstance* instance = KsFlightMusic_Instance()) sonary_set_hook(instance, g_musicCurrentSoundId, 1);
}

// Step 1: from no music the bank's first point starts at once.
void EnterFromSilence(int32_t state) {
  KsMusicSdp* first = g_musicStateSdpBanks[state].points;
  g_musicCurrentSdp = first;
  g_musicCurrentSoundId = CueOf(first);
  // The successor is queued before playback begins, so the first marker already has a cue to
  // start. The caller must have set the current state, because the lookup uses that state's bank.
  g_musicCurrentSdp = Dos94_fscript_SelectSdp(first);
  g_musicNextSoundId = CueOf(g_musicCurrentSdp);
  SonaryInstance* instance = KsFlightMusic_Instance();
  if (!instance || StartMusic(g_musicCurrentSoundId) < 0) {
    // Falling back to no state lets a later event try again from silence.
    g_musicCurrentState = KS_MUSIC_NO_STATE;
    return;
  }
  // The intensity is sent offset by 128, so 0..7 travels as 128..135.
  sonary_kestra_set_hook(instance, g_musicCurrentSoundId, 2, g_musicScriptIntensity + 128, 16);
  ClearAllTriggers();
  SetMarkerTrigger(instance, g_musicCurrentSoundId);
}

// Leaves the banks, the random state and the current point alone, so it can also run in the middle
// of a flight.
void ResetScript() {
  g_musicCurrentState = KS_MUSIC_NO_STATE;
  g_musicCurrentSoundId = g_musicNextSoundId = g_musicPreviousSoundId = g_musicSequenceSoundId = 0;
  g_musicCurrentSequence = KS_MUSIC_NO_SEQUENCE;
  g_musicSequencePriority = 0;
  g_musicScriptChoiceError = 0;
  g_musicScriptIntensity = 0;
}

uint32_t Bit(uint32_t value, int n) { return (value >> n) & 1u; }

}  // namespace

void Dos94_fscript_MsStartScript(void) {
  // Emptying the pool makes the rebuild start from slot 0, and each reused slot is zeroed, which
  // also refills every point's bag.
  g_pointCount = 0;
  for (int32_t s = 0; s < KS_MUSIC_STATES; ++s) BuildBank(kStateBanks[s], &g_musicStateSdpBanks[s]);
  BuildBank(kSequenceBank, &g_musicSequenceData);
  // Fixed seeds make each start draw from the same random series.
  g_musicScriptRandomStateA = 0x12345678;
  g_musicScriptRandomStateB = 0xEDCBA987;
  g_musicCurrentSdp = nullptr;
  ResetScript();
}

void Dos94_fscript_ResetSounds(void) {
  // Clears only the ids and the state. It is called when the cues are freed, when no id may be
  // used any longer.
  g_musicCurrentSoundId = g_musicNextSoundId = g_musicPreviousSoundId = g_musicSequenceSoundId = 0;
  g_musicCurrentState = KS_MUSIC_NO_STATE;
}

int32_t Dos94_fscript_GetRandom(int16_t low, int16_t high) {
  uint32_t a = g_musicScriptRandomStateA;
  uint32_t b = g_musicScriptRandomStateB;
  // Two shift registers stir each other: the first takes 23 steps against the old second, then the
  // second takes 37 against the new first. Swapping the loops would change the series.
  for (int i = 0; i < 23; ++i) a = a << 1 | ((Bit(a, 30) ^ 1u) ^ Bit(b, 29));
  for (int i = 0; i < 37; ++i) b = b << 1 | ((Bit(b, 30) ^ 1u) ^ Bit(a, 29));
  g_musicScriptRandomStateA = a;
  g_musicScriptRandomStateB = b;
  const uint32_t span = (uint32_t)((int32_t)high - (int32_t)low + 1);
  // Scales the low 16 bits of the sum to the range. For 0..3 the span is 4, and 0xC000 gives 4 *
  // 49152 >> 16 = 3. The largest value, 0xFFFF, also gives 3, so the upper bound holds.
  return (int32_t)((uint32_t)(int32_t)low + ((span * ((a + b) & 0xFFFFu)) >> 16));
}

int32_t Dos94_fscript_ChooseDest(KsMusicSdp* point) {
  if (!point) return 0;
  if (point->count == 0) {
    Dos94_fscript_GetRandom(0, -1);  // answers 0, but the generator moves on
    return 0;
  }
  // The bag is one byte with a bit per destination, which limits a point to eight of them.
  const uint8_t all = (uint8_t)((1u << point->count) - 1u);
  // Zero means a point not drawn from yet, or one with a single destination, whose refill below
  // leaves nothing to draw.
  if (point->bag == 0) point->bag = all;
  // Draws a position among the bits still set. With bag 101 and a draw of 1, the loop passes bit
  // 0, skips the clear bit 1 and returns 2, leaving 001.
  const int32_t n = Dos94_fscript_GetRandom(0, (int16_t)(__builtin_popcount(point->bag) - 1));
  int32_t seen = 0;
  for (int32_t i = 0; i < point->count; ++i) {
    if (!(point->bag & (1u << i))) continue;
    if (seen++ != n) continue;
    point->bag = (uint8_t)(point->bag & ~(1u << i));
    // A new cycle never starts with the destination that ended the last one.
    if (point->bag == 0) point->bag = (uint8_t)(all & ~(1u << i));
    return i;
  }
  g_musicScriptChoiceError = 1;
  return 0;
}

KsMusicSdp* Dos94_fscript_FindPoint(const KsMusicBank* bank, const char* key) {
  for (int32_t i = 0; i < bank->named; ++i)
    if (strncmp(bank->points[i].key, key, 5) == 0) return &bank->points[i];
  // An unknown key yields the bank's first row rather than null. That row has an empty key and
  // cue, so callers test for those.
  return bank->rows;
}

KsMusicSdp* Dos94_fscript_SelectSdp(KsMusicSdp* point) {
  if (!point || point->count == 0) return point;
  // The draw comes before the state check, so it uses up a bag entry even when no state is active
  // and the same point is returned.
  const int32_t d = Dos94_fscript_ChooseDest(point);
  if (g_musicCurrentState < 0 || g_musicCurrentState >= KS_MUSIC_STATES) return point;
  return Dos94_fscript_FindPoint(&g_musicStateSdpBanks[g_musicCurrentState], point->dests[d]);
}

const char* Dos94_fscript_SelectSequence(int32_t sequence) {
  if (sequence < 0 || sequence >= 9 || !g_musicSequenceData.rows) return nullptr;
  KsMusicSdp* row = &g_musicSequenceData.rows[sequence];
  const int32_t d = Dos94_fscript_ChooseDest(row);
  if (!row->count) return nullptr;
  const KsMusicSdp* point = Dos94_fscript_FindPoint(&g_musicSequenceData, row->dests[d]);
  // An empty key marks the fallback row of a failed lookup. The returned name lies in the point
  // pool and holds until the banks are rebuilt.
  return point->key[0] ? point->cue : nullptr;
}

void Dos94_fscript_ChangeState(int32_t state) {
  if (!Gate() || state < 0 || state >= KS_MUSIC_STATES || !g_musicStateSdpBanks[state].points) return;
  const int32_t old_state = g_musicCurrentState;
  // Stored before the cue is chosen, because selection reads it and a failure must be able to
  // overwrite it with no state.
  g_musicCurrentState = state;
  if (old_state < 0 || old_state >= KS_MUSIC_STATES)
    EnterFromSilence(state);
  else
    ChooseEntry(state, old_state);
}

int32_t Dos94_fcallbk_CbDoCallback(void) {
  // A pending sequence goes first, and the ordinary next cue stays queued behind it for the
  // following marker.
  const SonarySoundId cue = g_musicSequenceSoundId ? g_musicSequenceSoundId : g_musicNextSoundId;
  SonaryInstance* instance = KsFlightMusic_Instance();
  if (!Gate() || !cue || !instance) return 0;
  const bool sequence = g_musicSequenceSoundId != 0;
  StartMusic(cue);
  // The current id must still name the old cue here, so the ids are moved along only afterwards.
  sonary_share_parts(instance, g_musicCurrentSoundId, cue);
  ClearAllTriggers();
  SetMarkerTrigger(instance, cue);
  g_musicPreviousSoundId = g_musicCurrentSoundId;
  g_musicCurrentSoundId = cue;
  if (sequence) {
    g_musicSequenceSoundId = 0;
    g_musicCurrentSequence = KS_MUSIC_NO_SEQUENCE;
  } else {
    // The queue is now empty, and the next refresh fills it.
    g_musicNextSoundId = 0;
  }
  return 1;
}

void Dos94_fscript_MsRefreshScript(void) {
  if (g_musicCurrentState < 0 || g_musicCurrentState >= KS_MUSIC_STATES) return;
  SonaryInstance* instance = KsFlightMusic_Instance();
  bool music_plays = false;
  // Looks through the music system's sounds for one in group 3 instead of relying on the stored
  // ids, which would not show that the music has ended.
  for (SonarySoundId s = instance ? sonary_next_sound(instance, 0) : 0; s && !music_plays;
       s = sonary_next_sound(instance, s))
    music_plays = sonary_get_param(instance, s, SONARY_PARAM_GROUP) == 3;
  if (!music_plays) {
    ClearAllTriggers();
    // With nothing playing no marker can arrive, so the script is reset and the next state event
    // starts it from silence.
    ResetScript();
    return;
  }
  // Forgetting the previous cue lets a sequence use it again.
  g_musicPreviousSoundId = 0;
  if (g_musicNextSoundId) return;
  g_musicCurrentSdp = Dos94_fscript_SelectSdp(g_musicCurrentSdp);
  g_musicNextSoundId = CueOf(g_musicCurrentSdp);
  if (!g_musicNextSoundId) ForgetAllAndStop();
}

void Dos94_fscript_PlaySequence(int32_t sequence) {
  if (!Gate() || sequence < 0 || sequence >= 9) return;
  if (g_musicSequenceSoundId) {
    if (g_musicSequencePriority >= g_musicSequencePriorities[sequence]) return;
    g_musicSequenceSoundId = 0;
    g_musicCurrentSequence = KS_MUSIC_NO_SEQUENCE;
    g_musicSequencePriority = 0;
  }
  const char* name = Dos94_fscript_SelectSequence(sequence);
  const SonarySoundId cue = Dos94_fmusic_fmLoadSound(name);
  // An invalid choice gives a null name, which also ends up as id 0 here.
  if (!cue) {
    ForgetAllAndStop();
    return;
  }
  // A sequence is not queued if its cue is playing or was the one just before it.
  if (cue == g_musicCurrentSoundId || cue == g_musicPreviousSoundId) return;
  g_musicSequenceSoundId = cue;
  g_musicCurrentSequence = sequence;
  g_musicSequencePriority = g_musicSequencePriorities[sequence];
  if (SonaryInstance* instance = KsFlightMusic_Instance()) sonary_set_hook(instance, g_musicCurrentSoundId, 1);
  // The sequence breaks the chain of cues, so the state's own entry row picks what follows it. The
  // sequence id must already be set for that row to be used.
  if (Gate() && g_musicCurrentState >= 0 && g_musicCurrentState < KS_MUSIC_STATES)
    ChooseEntry(g_musicCurrentState, g_musicCurrentState);
}

void Dos94_fscript_DispatchMusicEvent(int32_t event) {
  if (!Gate()) return;
  if (event >= 0 && event <= 8) {
    if (event != g_musicCurrentState) Dos94_fscript_ChangeState(event);
    return;
  }
  // Maps events 9..17 to sequences, for example 9 to 6 and 15 to 0. The first nine places are
  // unused, as those events are states.
  static const int8_t kSequenceByEvent[18] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 6, 7, 2, 3, 4, 5, 0, 1, 8};
  if (event >= 9 && event <= 17) Dos94_fscript_PlaySequence(kSequenceByEvent[event]);
}

void Dos94_fscript_SetAttributeValue(int32_t flag, int32_t value) {
  SonaryInstance* instance = KsFlightMusic_Instance();
  if (!instance || flag != 0 || value < 0 || value > 7) return;
  // Kept even when neither cue has an instance, because an entry from silence sends it to the
  // first cue.
  g_musicScriptIntensity = value;
  // Pausing around the loop lets both cues receive the new value before playback goes on.
  sonary_pause(instance);
  for (SonarySoundId sound : {g_musicCurrentSoundId, g_musicNextSoundId})
    if (sound && sonary_get_param(instance, sound, SONARY_PARAM_INSTANCES) != 0)
      sonary_kestra_set_hook(instance, sound, 2, value + 128, 16);
  sonary_resume(instance);
}

void fscript_DispatchMusicEvent(int32_t event) { Dos94_fscript_DispatchMusicEvent(event); }
void fscript_ChangeState(int32_t state) { Dos94_fscript_ChangeState(state); }
void fscript_PlaySequence(int32_t sequence) { Dos94_fscript_PlaySequence(sequence); }
KsMusicSdp* fscript_SelectSdp(KsMusicSdp* point) { return Dos94_fscript_SelectSdp(point); }
const char* fscript_SelectSequence(int32_t sequence) { return Dos94_fscript_SelectSequence(sequence); }
int32_t fscript_ChooseDest(KsMusicSdp* point) { return Dos94_fscript_ChooseDest(point); }
int32_t fscript_GetRandom(int16_t low, int16_t high) { return Dos94_fscript_GetRandom(low, high); }
