// Output-channel slots: two per output channel of the back end (so that the
// parts of two players sharing parts can play on one channel), the tables of
// sounding and pedal-held notes, and the shared drum channel of parts that
// have no program.
#pragma once
#include <cstdint>

struct SonaryInstance;
struct SnPlayer;
struct SnPart;

enum : int32_t { SN_MAX_OUTPUT_CHANNELS = 32, SN_DRUM_CHANNEL = 9 };

struct SnSlot {
  SnPlayer* player;  // null when free
  SnPart* part;
  SnSlot* pair;  // the other slot of the channel
  int32_t channel;
  int32_t program, priority, note_request, volume, pan, modulation, pitch;  // last values sent
  int32_t sustain;
  int32_t notes;  // 0 first-slot tables, 1 second-slot tables
  int32_t held;
};

struct SnSlotState {
  SnSlot slots[2 * SN_MAX_OUTPUT_CHANNELS];  // channel index c: slots 2c and 2c + 1
  int32_t channel_count;
  uint32_t sounding[2][128];
  uint32_t held[2][128];
  int32_t drum_priority, drum_note_request, drum_volume;
  int32_t ignore_notes;
};

int32_t SnSlots_Init(SonaryInstance* instance);
int32_t SnSlots_Deinit(SonaryInstance* instance);
SnSlot* SnSlots_GetFreePlayerParts(SonaryInstance* instance);
void SnSlots_PartSetPgm(SonaryInstance* instance, SnSlot* slot, int32_t value);
void SnSlots_PartSetPriority(SonaryInstance* instance, SnSlot* slot, int32_t value);
void SnSlots_PartSetNoteReq(SonaryInstance* instance, SnSlot* slot, int32_t value);
void SnSlots_PartSetVolume(SonaryInstance* instance, SnSlot* slot, int32_t value);
void SnSlots_PartSetPan(SonaryInstance* instance, SnSlot* slot, int32_t value);
void SnSlots_PartSetModulation(SonaryInstance* instance, SnSlot* slot, int32_t value);
void SnSlots_PartSetPitchBend(SonaryInstance* instance, SnSlot* slot, int32_t value);
void SnSlots_HandleNoteOn(SonaryInstance* instance, SnSlot* slot, int32_t note, int32_t velocity);
void SnSlots_HandleNoteOff(SonaryInstance* instance, SnSlot* slot, int32_t note);
void SnSlots_HandleDrumNoteOn(SonaryInstance* instance, int32_t priority, int32_t note_request, int32_t volume,
                              int32_t note, int32_t velocity);
void SnSlots_NoteOffDrumChannel(SonaryInstance* instance, int32_t note);
void SnSlots_FreeMidiChannel(SonaryInstance* instance, SnSlot* slot);
// Clears only this slot's bits from the note tables (nothing is sent).
void SnSlots_ClearSlotNotes(SonaryInstance* instance, SnSlot* slot);
void SnSlots_SetChannelSustain(SonaryInstance* instance, SnSlot* slot, int32_t value);
void SnSlots_GetPlayerNotes(SonaryInstance* instance, SnPlayer* player, uint32_t* table128, int32_t* count);
void SnSlots_RestartPlayerNotes(SonaryInstance* instance, SnPlayer* player);
void SnSlots_SetDrvIgnoreNotes(SonaryInstance* instance);
void SnSlots_ClearDrvIgnoreNotes(SonaryInstance* instance);
