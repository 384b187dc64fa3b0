/*
 * Plays music on the MT-32 synthesizer by carrying events from the main thread to the output
 * thread through a ring. The producer functions check their arguments and queue fixed-size
 * records; RenderFloat pops them, turns them into short messages or data sets, and renders audio
 * in between. Memory writes set a delay counted in output frames, and no further event is popped
 * until that much audio has been rendered. Open loads the ROMs and sends the start-up writes
 * directly, without the ring. Once the overflow flag is set, producers drop their events and
 * rendering gives silence.
 */
#include "sonary/backends/mt32.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "sonary/backends/mt32_synth.h"

namespace {

struct Mt32Backend {
  SonaryMidiBackend base;  // first: a pointer to the back end is one to the interface
  // Counters and overflow flag are atomics: the main thread sets the flag when
  // the ring is full, the output thread when the synthesizer refuses a
  // message, and both read it.
  SonaryDriverEventRing ring;
  SonaryLogFn log;
  void* log_context;
  // 0 while closed. The producers read it on the main thread; open and close
  // run while the output thread does not render this back end.
  std::atomic<int> rate;
  void* context;
  const SnMt32SynthOps* synth;  // the table the context came from
  // Both paths are owned copies, kept until Release because each open loads the ROMs again.
  char* control_path;
  char* pcm_path;
  int64_t delay;  // output frames still to render before the next event; output thread only
};

Mt32Backend* Self(SonaryMidiBackend* backend) { return reinterpret_cast<Mt32Backend*>(backend); }

// Called on the main thread by Queue and on the output thread by Refused, so the callback can be
// entered from either.
void Log(Mt32Backend* self, int32_t level, const char* text) {
  if (self->log) self->log(self->log_context, level, text);
}

// Copies the terminating zero too. The caller owns the result and frees it with delete[]; null
// means memory ran out.
char* CopyText(const char* text) {
  size_t length = std::strlen(text);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

// --- Producers (main thread) ---

void Queue(Mt32Backend* self, const SonaryDriverEvent& event) {
  // Events that arrive while the back end is closed are dropped without a message.
  if (self->rate.load(std::memory_order_acquire) == 0) return;
  // This check also keeps the error below from being logged again for every later event.
  if (SnBackend_DriverOverflowed(&self->ring)) return;
  if (!SnBackend_PushDriverEvent(&self->ring, &event)) {
    Log(self, SONARY_LOG_ERROR, "MIDI event queue overflow; output stopped");
  }
}

// The record starts zeroed, so fields a kind does not use are 0. Arguments are cut to their low
// eight bits, so callers that care about the range check it first.
SonaryDriverEvent Event(uint8_t kind, int channel, int data1, int data2) {
  SonaryDriverEvent event = {};
  event.kind = kind;
  event.channel = (uint8_t)channel;
  event.data1 = (uint8_t)data1;
  event.data2 = (uint8_t)data2;
  return event;
}

// Plain channel events keep their arguments; the output thread skips a
// channel above 15 (a byte keeps anything up to 255 recognisable as such).
uint8_t ChannelByte(int channel) { return (channel < 0 || channel > 255) ? 255 : (uint8_t)channel; }

void NoteOn(SonaryMidiBackend* backend, int channel, int note, int velocity) {
  Queue(Self(backend), Event(SN_MT32_EVENT_NOTE_ON, ChannelByte(channel), note, velocity));
}

void NoteOff(SonaryMidiBackend* backend, int channel, int note) {
  Queue(Self(backend), Event(SN_MT32_EVENT_NOTE_OFF, ChannelByte(channel), note, 0));
}

void ControlChange(SonaryMidiBackend* backend, int channel, int controller, int value) {
  Queue(Self(backend), Event(SN_MT32_EVENT_CONTROL, ChannelByte(channel), controller, value));
}

void PitchBend(SonaryMidiBackend* backend, int channel, int value) {
  SonaryDriverEvent event = Event(SN_MT32_EVENT_PITCH_BEND, ChannelByte(channel), 0, 0);
  // Keeps the fourteen bits that two MIDI data bytes can carry.
  event.value = (uint16_t)(value & 0x3FFF);
  Queue(Self(backend), event);
}

void Sysex(SonaryMidiBackend* backend, const uint8_t* bytes, int count) {
  // A message that does not fit the payload is dropped whole, as a shortened one would lose its
  // end byte. The bytes are copied, so the caller may reuse its buffer on return.
  if (!bytes || count < 1 || count > (int)sizeof(SonaryDriverEvent::payload)) return;
  SonaryDriverEvent event = Event(SN_MT32_EVENT_SYSEX, 0, 0, 0);
  event.length = (uint16_t)count;
  std::memcpy(event.payload, bytes, (size_t)count);
  Queue(Self(backend), event);
}

bool IsPart(int part) { return part >= 0 && part < SN_MT32_LOGICAL_PARTS; }
bool IsRolandChannel(int channel) { return channel >= 0 && channel < SN_MT32_CHANNELS; }

void RolandProgram(SonaryMidiBackend* backend, int part, int program) {
  if (!IsPart(part) || program < 0 || program > 127) return;
  SonaryDriverEvent event = Event(SN_MT32_EVENT_PROGRAM, 0, program, 0);
  // The part travels in `value`, which leaves `data1` for the program.
  event.value = (uint16_t)part;
  Queue(Self(backend), event);
}

void RolandInstrument(SonaryMidiBackend* backend, int part, const uint8_t* bytes, int count) {
  // Only a complete timbre is accepted; partial changes go through RolandEdit.
  if (!IsPart(part) || !bytes || count != SN_MT32_TIMBRE_BYTES) return;
  SonaryDriverEvent event = Event(SN_MT32_EVENT_INSTRUMENT, 0, 0, 0);
  event.value = (uint16_t)part;
  event.length = (uint16_t)count;
  std::memcpy(event.payload, bytes, (size_t)count);
  Queue(Self(backend), event);
}

void RolandSelect(SonaryMidiBackend* backend, int channel, int part) {
  if (!IsRolandChannel(channel) || !IsPart(part)) return;
  SonaryDriverEvent event = Event(SN_MT32_EVENT_SELECT, channel, 0, 0);
  event.value = (uint16_t)part;
  Queue(Self(backend), event);
}

void RolandEdit(SonaryMidiBackend* backend, int part, int channel, int offset, const uint8_t* bytes, int count) {
  if (!IsPart(part) || channel < -1 || channel >= SN_MT32_CHANNELS || offset < 0 || !bytes) return;
  // The bound keeps the edit inside one timbre and also makes the offset, at most 245, fit the
  // `data1` byte.
  if ((count != 1 && count != 2) || offset + count > SN_MT32_TIMBRE_BYTES) return;
  // Channel -1 asks for an edit of timbre memory alone. It is stored as 255, which Send recognises
  // as no melodic channel.
  SonaryDriverEvent event = Event(SN_MT32_EVENT_EDIT, channel < 0 ? 255 : channel, offset, 0);
  event.value = (uint16_t)part;
  event.length = (uint16_t)count;
  std::memcpy(event.payload, bytes, (size_t)count);
  Queue(Self(backend), event);
}

void RolandBend(SonaryMidiBackend* backend, int channel, int bend) {
  if (!IsRolandChannel(channel)) return;
  bend = std::clamp(bend, -2048, 2047);
  SonaryDriverEvent event = Event(SN_MT32_EVENT_PITCH_BEND, channel, 0, 0);
  // Scales the game's units to the 14-bit range: -2048 gives 0, 0 gives the centre 8192 and 2047
  // gives 16,380. Without the clamp, larger bends would leave that range.
  event.value = (uint16_t)(8192 + 4 * bend);
  Queue(Self(backend), event);
}

// --- Synthesizer writes ---

// The emulator refused a message: the rest of the session is silent.
void Refused(Mt32Backend* self) {
  self->ring.overflow.store(1, std::memory_order_release);
  Log(self, SONARY_LOG_ERROR, "MT-32 MIDI queue overflow; output stopped");
}

bool SendShort(Mt32Backend* self, int status, int data1, int data2) {
  // The status is the lowest byte, followed by the two data bytes: note-on 0x90 with note 60 and
  // velocity 100 becomes 0x643C90. The masks keep data bytes below 128.
  uint32_t message = (uint32_t)(status & 0xFF) | (uint32_t)(data1 & 0x7F) << 8 | (uint32_t)(data2 & 0x7F) << 16;
  if (self->synth->play_msg(self->context, message) == 0) return true;
  Refused(self);
  return false;
}

bool SendSysex(Mt32Backend* self, const uint8_t* bytes, int count) {
  if (self->synth->play_sysex(self->context, bytes, (uint32_t)count) == 0) return true;
  Refused(self);
  return false;
}

bool WriteData(Mt32Backend* self, uint32_t address, const uint8_t* data, int count) {
  // Sized for the largest data set built here, a whole timbre plus ten bytes of framing.
  uint8_t message[SN_MT32_TIMBRE_BYTES + 10];
  int length = SnMt32_BuildDataSet(address, data, count, message, (int)sizeof message);
  // A data set that cannot be built returns false without setting the overflow flag, unlike one
  // the synthesizer refuses.
  if (length == 0) return false;
  return SendSysex(self, message, length);
}

int64_t DelayFrames(const Mt32Backend* self, int milliseconds) {
  // At 44,100 frames per second, 10 ms gives 441 frames; a fraction is cut off.
  return (int64_t)self->rate.load(std::memory_order_relaxed) * milliseconds / 1000;
}

// Hands one queued event to the synthesizer and sets the pause that must
// follow it.
void Send(Mt32Backend* self, const SonaryDriverEvent& event) {
  int channel = event.channel;
  // Meaningful for the Roland kinds only; for a pitch bend the same field holds the bend.
  int part = event.value;
  switch (event.kind) {
    case SN_MT32_EVENT_NOTE_ON:
      if (channel <= 15) SendShort(self, 0x90 + channel, event.data1, event.data2);
      break;
    case SN_MT32_EVENT_NOTE_OFF:
      if (channel <= 15) SendShort(self, 0x80 + channel, event.data1, 0);
      break;
    case SN_MT32_EVENT_CONTROL: {
      if (channel > 15 || event.data1 == 17 || event.data1 == 18) break;  // the game's own controllers
      // Mirrors the pan: 0 becomes 127 and 64 becomes 63.
      int value = event.data1 == 10 ? 127 - event.data2 : event.data2;    // the MT-32 pans the other way
      SendShort(self, 0xB0 + channel, event.data1, value);
      break;
    }
    case SN_MT32_EVENT_PITCH_BEND:
      if (channel <= 15) SendShort(self, 0xE0 + channel, event.value & 127, (event.value >> 7) & 127);
      break;
    case SN_MT32_EVENT_SYSEX:
      SendSysex(self, event.payload, event.length);
      // Assigning loses no earlier pause, because RenderFloat sends an event only when the delay
      // is 0. Longer messages get the longer pause.
      self->delay = DelayFrames(self, event.length < 25 ? 10 : 50);
      break;
    case SN_MT32_EVENT_PROGRAM: {
      // Splits the program into a group and a number within 64: program 70 becomes 1 and 6.
      const uint8_t data[2] = {(uint8_t)(event.data1 >> 6), (uint8_t)(event.data1 & 63)};
      // Only the first two bytes of the 8-byte entry are written, so the bender range that
      // WriteStartup put at byte 4 survives. Part 3 starts at 0x14018.
      WriteData(self, SN_MT32_ADDR_PATCH + 8u * part, data, 2);
      self->delay = DelayFrames(self, 10);
      break;
    }
    case SN_MT32_EVENT_INSTRUMENT: {
      // Patch entry = logical part points at the memory timbre of the same number.
      const uint8_t patch[2] = {2, (uint8_t)part};
      // If the patch write fails, the timbre is not sent.
      if (!WriteData(self, SN_MT32_ADDR_PATCH + 8u * part, patch, 2)) break;
      WriteData(self, SN_MT32_ADDR_TIMBRE + 256u * part, event.payload, SN_MT32_TIMBRE_BYTES);
      // One pause covers both writes, which go out back to back.
      self->delay = DelayFrames(self, 60);
      break;
    }
    case SN_MT32_EVENT_SELECT:
      // The program number equals the part, since each logical part owns the patch entry of the
      // same number.
      if (channel <= 15) SendShort(self, 0xC0 + channel, part, 0);
      break;
    case SN_MT32_EVENT_EDIT: {
      // The offset is added to the start of the part's timbre: part 2, offset 14 is written at
      // 0x2020E.
      if (!WriteData(self, SN_MT32_ADDR_TIMBRE + 256u * part + event.data1, event.payload, event.length)) break;
      bool temporary = channel < SN_MT32_CHANNELS;
      if (temporary) {
        // The temporary area is laid out by synthesizer part. The channel can serve as its index
        // because WriteStartup gives parts 1 to 8 the channels 0 to 7.
        WriteData(self, SN_MT32_ADDR_TIMBRE_TEMP + (uint32_t)SN_MT32_TIMBRE_BYTES * channel + event.data1,
                  event.payload, event.length);
      }
      // Two writes need twice the pause of one.
      self->delay = DelayFrames(self, temporary ? 20 : 10);
      break;
    }
    default:
      break;  // kinds 0, 5 and above 10
  }
}

// --- Start-up writes ---

bool WriteStartup(Mt32Backend* self) {
  static const uint8_t kSystem[23] = {
      0x40,                       // master tune
      0,    4, 4,                 // reverb mode, time, level
      4,    4, 4, 4, 4, 4, 4, 4,  // partial reserve, parts 1 to 8
      0,                          // partial reserve, rhythm part
      0,    1, 2, 3, 4, 5, 6, 7,  // MIDI channels of parts 1 to 8
      9,                          // MIDI channel of the rhythm part
      100,                        // master volume
  };
  static const uint8_t kRhythm[44] = {
      64, 100, 7,  0,   74, 100, 6,  0,   65, 100, 7,  0,   75, 100, 8,  0,   69, 100, 6,  0,   68, 100,
      11, 0,   81, 100, 5,  0,   67, 100, 8,  0,   80, 100, 7,  0,   66, 100, 3,  0,   76, 100, 7,  0,
  };
  // These writes follow one another without a pause, since the delay only takes effect in
  // RenderFloat. The first failure ends the start-up and makes Open fail.
  if (!WriteData(self, SN_MT32_ADDR_SYSTEM, kSystem, (int)sizeof kSystem)) return false;
  if (!WriteData(self, SN_MT32_ADDR_RHYTHM_SETUP, kRhythm, (int)sizeof kRhythm)) return false;
  static const uint8_t kBenderRange = 16;
  for (uint32_t n = 0; n < SN_MT32_LOGICAL_PARTS; ++n) {
    // The range is byte 4 of each patch entry. It is set for all 32 parts here because later
    // program and instrument events leave it alone.
    if (!WriteData(self, SN_MT32_ADDR_PATCH + 4 + 8 * n, &kBenderRange, 1)) return false;
  }
  return true;
}

// --- Slots ---

int Close(SonaryMidiBackend* backend) {
  Mt32Backend* self = Self(backend);
  // The null check lets Close run on a back end that was never opened or is already closed, as
  // Open and Release both rely on.
  if (self->context) self->synth->free_context(self->context);
  self->context = nullptr;
  self->rate.store(0, std::memory_order_release);
  return 0;
}

int Open(SonaryMidiBackend* backend, int rate, SonaryLogFn log, void* log_context) {
  Mt32Backend* self = Self(backend);
  // Stored before anything can fail, so that the errors below reach the new log.
  self->log = log;
  self->log_context = log_context;
  // A bad rate is refused before Close, so a session already open keeps its context.
  if (rate <= 0) return -1;
  Close(backend);  // a second open starts afresh rather than leaking the first context
  self->synth = SnMt32Synth_Ops();
  self->context = self->synth->create_context();
  if (!self->context) {
    Log(self, SONARY_LOG_ERROR, "MT-32: synthesizer not available");
    return -1;
  }
  bool ok = true;
  // A negative result means the file was not accepted. Both ROMs are needed, and the second is not
  // tried if the first fails.
  if (self->synth->add_rom_file(self->context, self->control_path) < 0 ||
      self->synth->add_rom_file(self->context, self->pcm_path) < 0) {
    Log(self, SONARY_LOG_ERROR, "MT-32: missing or incompatible control/PCM ROMs");
    ok = false;
  }
  if (ok) {
    self->synth->set_midi_event_queue_size(self->context, 8192);
    self->synth->set_output_rate(self->context, (double)rate);
    ok = self->synth->open_synth(self->context) >= 0;
  }
  // The delay in frames needs the rate while the start-up writes run.
  if (ok) self->rate.store(rate, std::memory_order_release);
  if (ok) ok = WriteStartup(self);
  if (!ok) {
    // Frees the context and sets the rate back to 0, so producers drop their events again.
    Close(backend);
    return -1;
  }
  // Clears a pause left over from an earlier session, which would hold back the first events.
  self->delay = 0;
  return 0;
}

// Closes first, while the object still exists, then frees the paths and the object itself; the
// pointer is invalid afterwards.
void Release(SonaryMidiBackend* backend) {
  Mt32Backend* self = Self(backend);
  Close(backend);
  delete[] self->control_path;
  delete[] self->pcm_path;
  delete self;
}

// A frame is two floats, left and right, and all-zero bytes read as 0.0.
void Silence(float* out, int frames) { std::memset(out, 0, sizeof(float) * 2 * (size_t)frames); }

void RenderFloat(SonaryMidiBackend* backend, float* out, int frames) {
  if (!out || frames < 1) return;
  Mt32Backend* self = Self(backend);
  if (!self->context || SnBackend_DriverOverflowed(&self->ring)) {
    Silence(out, frames);
    return;
  }
  int done = 0;
  while (done < frames) {
    SonaryDriverEvent event;
    // Hands over every waiting event until one sets a delay, so events without a pause between
    // them start at the same frame.
    while (self->delay == 0 && !SnBackend_DriverOverflowed(&self->ring) &&
           SnBackend_PopDriverEvent(&self->ring, &event)) {
      Send(self, event);
    }
    // Send may have raised the flag just now. The audio already rendered in this block stays, and
    // the rest is zeroed.
    if (SnBackend_DriverOverflowed(&self->ring)) {
      Silence(out + 2 * done, frames - done);
      return;
    }
    int wanted = frames - done;
    // Renders the whole remainder unless a pause ends inside it. With 512 frames wanted and a
    // delay of 441, it renders 441, returns to the ring for the next events, then renders the
    // other 71.
    int now = (self->delay == 0 || self->delay >= wanted) ? wanted : (int)self->delay;
    self->synth->render_float(self->context, out + 2 * done, (uint32_t)now);
    // With no pause pending the subtraction goes below zero, so it is held at 0, the value that
    // lets events through.
    self->delay = std::max<int64_t>(0, self->delay - now);
    done += now;
  }
}

}  // namespace

int SnMt32_BuildDataSet(uint32_t address, const uint8_t* data, int count, uint8_t* out, int capacity) {
  // The ten extra bytes are five of header, three of address, the checksum and the end byte. A
  // count of 0 is valid and needs no data.
  if (!out || count < 0 || (count > 0 && !data) || count + 10 > capacity) return 0;
  const uint8_t header[5] = {0xF0, 0x41, 0x10, 0x16, 0x12};
  std::memcpy(out, header, sizeof header);
  // Splits the address into 7-bit bytes, highest first: 0x14018 becomes 05 00 18.
  out[5] = (uint8_t)((address >> 14) & 0x7F);
  out[6] = (uint8_t)((address >> 7) & 0x7F);
  out[7] = (uint8_t)(address & 0x7F);
  unsigned sum = out[5] + out[6] + out[7];
  for (int i = 0; i < count; ++i) {
    // Data bytes are copied unmasked, so callers must pass values below 128, as SysEx requires.
    out[8 + i] = data[i];
    sum += data[i];
  }
  // Makes address, data and checksum add up to a multiple of 128. Writing 1 and 6 at 0x14018 sums
  // to 5 + 0 + 24 + 1 + 6 = 36, so the checksum is 92.
  out[8 + count] = (uint8_t)((0u - sum) & 0x7F);
  out[9 + count] = 0xF7;
  return count + 10;
}

SonaryMidiBackend* sonary_midi_mt32_create(const char* control_rom_path, const char* pcm_rom_path) {
  // Only the presence of the paths is checked here; a wrong file shows up in Open.
  if (!control_rom_path || !*control_rom_path || !pcm_rom_path || !*pcm_rom_path) return nullptr;
  // The empty parentheses zero the plain members, so the context and log start out null.
  Mt32Backend* self = new (std::nothrow) Mt32Backend();
  if (!self) return nullptr;
  self->control_path = CopyText(control_rom_path);
  self->pcm_path = CopyText(pcm_rom_path);
  // Either copy may have failed; delete[] accepts null, so one path cleans up both cases.
  if (!self->control_path || !self->pcm_path) {
    delete[] self->control_path;
    delete[] self->pcm_path;
    delete self;
    return nullptr;
  }
  // The ring must be ready before the caller gets the back end and can queue into it.
  SnBackend_ResetDriverRing(&self->ring);
  self->synth = SnMt32Synth_Ops();
  SonaryMidiBackend& base = self->base;
  base.open = Open;
  base.close = Close;
  base.release = Release;
  base.note_on = NoteOn;
  base.note_off = NoteOff;
  base.control_change = ControlChange;
  base.pitch_bend = PitchBend;
  base.render_float = RenderFloat;
  base.sysex = Sysex;
  base.roland_program = RolandProgram;
  base.roland_instrument = RolandInstrument;
  base.roland_select = RolandSelect;
  base.roland_edit = RolandEdit;
  base.roland_bend = RolandBend;
  base.output = SN_MT32_CHANNELS;
  // The caller owns the back end and gives it up through its release slot.
  return &self->base;
}
