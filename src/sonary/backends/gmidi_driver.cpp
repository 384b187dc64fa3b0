/*
 * Turns channel events into raw MIDI messages and tracks which notes are sounding. A slot sits
 * either on the free list or on the busy list, both linked by index inside the slots array, and a
 * channel's count moves together with the busy list. Note-on takes a free slot or steals a busy
 * one after stopping its note; note-off puts the slot back. Init has to run before any note,
 * because it builds the lists. Back ends reach the same functions through a table of operations,
 * which Dispatch feeds with queued events.
 */
#include "sonary/backends/gmidi_driver.h"

#include <cstring>
#include <new>

const uint8_t g_gmidiRolandInit[26] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x10, 0x01,
                                       0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x02,
                                       0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x17, 0xF7};

namespace {

constexpr int kStealAttempts = 10;
constexpr int kNoteOffAttempts = 9;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool ValidChannel(int channel) { return channel >= 0 && channel < 16; }

int Send(SnGmidiDriver* d, const uint8_t* bytes, int count) {
  // A missing callback counts as a failed send, and every non-zero answer becomes -1, so callers
  // need only compare with 0.
  return d->write && d->write(d->context, bytes, count) == 0 ? 0 : -1;
}

int Send3(SnGmidiDriver* d, int status, int data1, int data2) {
  const uint8_t message[3] = {(uint8_t)status, (uint8_t)data1, (uint8_t)data2};
  return Send(d, message, 3);
}

int Send2(SnGmidiDriver* d, int status, int data1) {
  const uint8_t message[2] = {(uint8_t)status, (uint8_t)data1};
  return Send(d, message, 2);
}

// A note-off, tried up to `attempts` times while the synthesizer refuses it.
int SendNoteOff(SnGmidiDriver* d, int channel, int note, int attempts) {
  // The attempts follow one another without a pause.
  for (int i = 0; i < attempts; ++i)
    if (Send3(d, 0x80 + channel, note, 64) == 0) return 0;
  return -1;
}

// Changes of count go through here so that over_request stays in step. With a note request of 1,
// the first note leaves the flag at 0 (1 < 1 is false) and the second sets it. A delta of 0 just
// recomputes the flag.
void SetCount(SnGmidiDriver* d, int channel, int delta) {
  SnGmidiChannel* ch = &d->channels[channel];
  ch->count += delta;
  ch->over_request = ch->note_request < ch->count ? 1 : 0;
}

// Drops the pending bit, so the result can index the 16 channels: 0x83 gives 3.
int SlotChannel(const SnGmidiSlot& slot) { return slot.channel & 0x7F; }

// On the busy list `previous` leads to the older note and `next` to the newer one, so the head has
// no `next`.
void PushBusy(SnGmidiDriver* d, int s) {
  d->slots[s].previous = d->busy_head;
  d->slots[s].next = SN_GMIDI_LIST_END;
  if (d->busy_head != SN_GMIDI_LIST_END) d->slots[d->busy_head].next = (uint8_t)s;
  d->busy_head = (uint8_t)s;
}

// A slot without a newer neighbour is the head, so the head moves to the older one. The slot's own
// links stay stale; the caller must push it onto a list afterwards.
void UnlinkBusy(SnGmidiDriver* d, int s) {
  uint8_t older = d->slots[s].previous, newer = d->slots[s].next;
  if (newer != SN_GMIDI_LIST_END)
    d->slots[newer].previous = older;
  else
    d->busy_head = older;
  if (older != SN_GMIDI_LIST_END) d->slots[older].next = newer;
}

// The free list is followed through `next` alone, unlike the busy list, which is scanned through
// `previous`.
void PushFree(SnGmidiDriver* d, int s) {
  d->slots[s].next = d->free_head;
  d->slots[s].previous = SN_GMIDI_LIST_END;
  d->free_head = (uint8_t)s;
}

// The same rule as the FM drivers: scanning from the newest note to the
// oldest, a channel over its note request beats one that is not; otherwise
// the lower priority wins, and at equal priority the older note.
int ChooseVictim(const SnGmidiDriver* d, int channel) {
  // The comparison starts from the channel that wants the note, so a victim must first match or
  // beat that channel. If none does, the result is -1 and nothing is stolen.
  int best = channel, chosen = -1;
  for (uint8_t s = d->busy_head; s != SN_GMIDI_LIST_END; s = d->slots[s].previous) {
    int candidate = SlotChannel(d->slots[s]);
    const SnGmidiChannel& cand = d->channels[candidate];
    const SnGmidiChannel& held = d->channels[best];
    // The `<=` is what prefers older notes. With equal flags, a requester of priority 5 and busy
    // notes of priority 5, 3, 3 from newest to oldest, each is taken in turn and the oldest 3
    // remains chosen.
    bool take = cand.over_request == held.over_request ? cand.priority <= held.priority
                                                       : cand.over_request && !held.over_request;
    if (take) {
      best = candidate;
      chosen = s;
    }
  }
  return chosen;
}

}  // namespace

void SnGmidiDriver_Init(SnGmidiDriver* driver, SnGmidiWriteFn write, void* context) {
  std::memset(driver, 0, sizeof(*driver));
  // The callback must be stored after the memset and before the first Send, which would otherwise
  // fail.
  driver->write = write;
  driver->context = context;
  Send(driver, g_gmidiRolandInit, (int)sizeof g_gmidiRolandInit);
  for (int c = 0; c < 16; ++c) {
    // The bank goes first because a synthesizer applies it at the next program change.
    Send3(driver, 0xB0 + c, 0, 0);  // bank select
    Send2(driver, 0xC0 + c, 0);
    Send3(driver, 0xB0 + c, 100, 0);  // registered parameter 0: the pitch-bend range
    Send3(driver, 0xB0 + c, 101, 0);
    // Data entry acts on the parameter selected by controllers 100 and 101, so it has to follow
    // them.
    Send3(driver, 0xB0 + c, 6, 16);  // 16 semitones
    // The sustain is lifted before all notes off, since a held pedal would keep the released notes
    // ringing.
    Send3(driver, 0xB0 + c, 64, 0);
    Send3(driver, 0xB0 + c, 123, 0);
    Send3(driver, 0xB0 + c, 91, 64);  // reverb
    Send3(driver, 0xB0 + c, 93, 0);   // chorus
  }
  for (SnGmidiChannel& ch : driver->channels) {
    ch = SnGmidiChannel{};
    // With a request of 1, a channel counts as over its request from its second note on.
    ch.note_request = 1;
  }
  // After the memset both heads are 0, which is a valid slot; they need the end mark before the
  // first PushFree links to them.
  driver->free_head = SN_GMIDI_LIST_END;
  driver->busy_head = SN_GMIDI_LIST_END;
  for (int s = 0; s < SN_GMIDI_SLOTS; ++s) PushFree(driver, s);  // slot 11 ends up first
}

// Only messages are sent; the lists and counts keep their state until the next Init.
void SnGmidiDriver_Deinit(SnGmidiDriver* driver) {
  for (int c = 0; c < 16; ++c) {
    Send3(driver, 0xB0 + c, 64, 0);
    Send3(driver, 0xB0 + c, 123, 0);
  }
}

int SnGmidiDriver_ProgramChange(SnGmidiDriver* driver, int channel, int program) {
  if (!ValidChannel(channel)) return -1;
  // The clamp keeps the data byte below 128, as a set top bit would mark a status byte.
  return Send2(driver, 0xC0 + channel, Clamp(program, 0, 127));
}

int SnGmidiDriver_NoteOn(SnGmidiDriver* driver, int channel, int note, int velocity) {
  if (!ValidChannel(channel)) return -1;
  SnGmidiDriver* d = driver;
  note = Clamp(note, 0, 127);
  velocity = Clamp(velocity, 0, 127);
  int s = d->free_head;
  if (s != SN_GMIDI_LIST_END) {
    d->free_head = d->slots[s].next;
  } else {
    // No slot is free, so a victim is sought. Its note must be stopped before the lists or counts
    // change, so a failure leaves them as they were.
    s = ChooseVictim(d, channel);
    if (s < 0) return -1;
    int victim_channel = SlotChannel(d->slots[s]);
    // A note that cannot be stopped keeps its slot; the new note is dropped.
    if (SendNoteOff(d, victim_channel, d->slots[s].note, kStealAttempts) != 0) return -1;
    SetCount(d, victim_channel, -1);
    UnlinkBusy(d, s);
  }
  d->slots[s].channel = (uint8_t)channel;
  d->slots[s].note = (uint8_t)note;
  PushBusy(d, s);
  SetCount(d, channel, +1);
  // Maps 0 to 17, 64 to 72 and 127 to 126. The floor matters because MIDI reads a note-on of
  // velocity 0 as a note-off.
  return Send3(d, 0x90 + channel, note, (velocity * 55 >> 6) + 17);
}

int SnGmidiDriver_NoteOff(SnGmidiDriver* driver, int channel, int note) {
  if (!ValidChannel(channel)) return -1;
  SnGmidiDriver* d = driver;
  uint8_t s = d->busy_head;
  for (; s != SN_GMIDI_LIST_END; s = d->slots[s].previous) {
    const SnGmidiSlot& slot = d->slots[s];
    if ((slot.channel & SN_GMIDI_NOTE_OFF_PENDING) || (slot.channel == channel && slot.note == note)) break;
  }
  // Not finding the note is no error: it may have been stolen earlier.
  if (s == SN_GMIDI_LIST_END) return 0;
  int slot_channel = SlotChannel(d->slots[s]);
  if (SendNoteOff(d, slot_channel, d->slots[s].note, kNoteOffAttempts) != 0) {
    // Keep the note busy and try again at the next note-off.
    d->slots[s].channel = (uint8_t)(slot_channel | SN_GMIDI_NOTE_OFF_PENDING);
    return -1;
  }
  d->slots[s].channel = (uint8_t)slot_channel;
  SetCount(d, slot_channel, -1);
  UnlinkBusy(d, s);
  PushFree(d, s);
  return 0;
}

int SnGmidiDriver_ControlChange(SnGmidiDriver* driver, int channel, int controller, int value) {
  if (!ValidChannel(channel)) return -1;
  value = Clamp(value, 0, 127);
  switch (controller) {
    case 17:
      driver->channels[channel].note_request = value;
      // A new request can change over_request without any note starting or ending. Priority needs
      // no such step, because ChooseVictim reads it directly.
      SetCount(driver, channel, 0);
      return 0;
    case 18:
      driver->channels[channel].priority = value;
      return 0;
    case 1:
    case 7:
    case 10:
    case 91:
    case 93:
      return Send3(driver, 0xB0 + channel, controller, value);
    default:
      return 0;  // sustain and the channel-mode controllers are not the music's to send
  }
}

int SnGmidiDriver_PitchBend(SnGmidiDriver* driver, int channel, int value) {
  if (!ValidChannel(channel)) return -1;
  value = Clamp(value, 0, 16383);
  // The low seven bits go first; the centre, 8192, is sent as 0 and 64.
  return Send3(driver, 0xE0 + channel, value & 127, (value >> 7) & 127);
}

namespace {

SnGmidiDriver* Driver(void* state) { return static_cast<SnGmidiDriver*>(state); }

// The entries are positional and must keep the order of SnGmidiDriverOps. Some share a signature,
// such as note_on and control_change, so swapping them would still compile.
const SnGmidiDriverOps kDriverOps = {
    []() -> void* { return new (std::nothrow) SnGmidiDriver(); },
    [](void* state) { delete Driver(state); },
    [](void* state, SnGmidiWriteFn write, void* context) { SnGmidiDriver_Init(Driver(state), write, context); },
    [](void* state) { SnGmidiDriver_Deinit(Driver(state)); },
    [](void* state, int channel, int program) { return SnGmidiDriver_ProgramChange(Driver(state), channel, program); },
    [](void* state, int channel, int note, int velocity) {
      return SnGmidiDriver_NoteOn(Driver(state), channel, note, velocity);
    },
    [](void* state, int channel, int note) { return SnGmidiDriver_NoteOff(Driver(state), channel, note); },
    [](void* state, int channel, int controller, int value) {
      return SnGmidiDriver_ControlChange(Driver(state), channel, controller, value);
    },
    [](void* state, int channel, int value) { return SnGmidiDriver_PitchBend(Driver(state), channel, value); },
};

}  // namespace

const SnGmidiDriverOps* SnGmidiDriver_Ops(void) { return &kDriverOps; }

// The operations' results are discarded, so a dropped note is not reported to the caller. A pitch
// bend travels in `value`, the other kinds in the data bytes.
void SnGmidiDriver_Dispatch(const SnGmidiDriverOps* ops, void* driver, const SonaryMidiEvent& event) {
  switch (event.kind) {
    case SONARY_EVENT_PROGRAM:
      ops->program_change(driver, event.channel, event.data1);
      break;
    case SONARY_EVENT_NOTE_ON:
      ops->note_on(driver, event.channel, event.data1, event.data2);
      break;
    case SONARY_EVENT_NOTE_OFF:
      ops->note_off(driver, event.channel, event.data1);
      break;
    case SONARY_EVENT_CONTROL:
      ops->control_change(driver, event.channel, event.data1, event.data2);
      break;
    case SONARY_EVENT_PITCH_BEND:
      ops->pitch_bend(driver, event.channel, event.value);
      break;
    default:
      break;
  }
}
