// A player's parts: the channel messages the sequencer's tables hand them
// (notes, controllers, programs, pitch bends), the volume, pitch and pan
// arithmetic per data format, and the allocation of the back end's output
// channels to parts by priority.
#pragma once
#include <cstdint>

struct SonaryInstance;
struct SnPlayer;
struct SnPart;

// Channel-message handlers of the sequencer's tables.
void SnParts_NoteOff(SonaryInstance* instance, SnPlayer* player, int32_t part, int32_t note, int32_t unused);
void SnParts_NoteOn(SonaryInstance* instance, SnPlayer* player, int32_t part, int32_t note, int32_t velocity);
void SnParts_Controller(SonaryInstance* instance, SnPlayer* player, int32_t part, int32_t number, int32_t value);
void SnParts_ProgramChange(SonaryInstance* instance, SnPlayer* player, int32_t part, int32_t program, int32_t unused);
void SnParts_PitchBend(SonaryInstance* instance, SnPlayer* player, int32_t part, int32_t low, int32_t high);

void SnParts_HandleChannelVolumeChange(SonaryInstance* instance, SnPlayer* player, SnPart* part);
void SnParts_HandleChannelDetuneChange(SonaryInstance* instance, SnPlayer* player, SnPart* part);
void SnParts_StopAllNotes(SonaryInstance* instance, SnPlayer* player);
void SnParts_MidiSetupParts(SonaryInstance* instance);
void SnParts_ResetMidiOutChannel(SonaryInstance* instance, SnPlayer* player, SnPart* part);
int32_t SnParts_Format(const SnPlayer* player);
// The pan a part plays at: the player's and the part's together.
int32_t SnParts_Pan(const SnPlayer* player, const SnPart* part);
