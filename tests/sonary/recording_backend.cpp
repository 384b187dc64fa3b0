/*
 * Stands in for a MIDI synthesiser and writes down what it is asked to do. Most calls become a
 * line of text in the caller's journal, stamped with the journal's time; opening, closing,
 * releasing and rendering are kept as counts and sizes, and sounding notes as one channel mask per
 * key. The options decide which optional entries of the function table are filled, so a test can
 * pose as different kinds of device.
 */
#include "sonary/recording_backend.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vantis_test {

namespace {

// `base` must stay the first member: callers hold a pointer to it, and the casts below turn that
// pointer back into the whole object. The journal is borrowed and must outlive the back end.
struct RecordingBackend {
  SonaryMidiBackend base;
  RecordingJournal* journal;
  float level;
};

RecordingJournal* J(SonaryMidiBackend* self) { return reinterpret_cast<RecordingBackend*>(self)->journal; }

// The attribute makes the compiler check the arguments against the format, as it does for printf.
void Note(SonaryMidiBackend* self, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Note(SonaryMidiBackend* self, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 255 characters and never overruns the buffer.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  RecordingJournal* journal = J(self);
  journal->events.push_back(std::to_string(journal->time) + " " + text);
}

int Open(SonaryMidiBackend* self, int rate, SonaryLogFn, void*) {
  J(self)->opens++;
  J(self)->open_rate = rate;
  return 0;
}

int Close(SonaryMidiBackend* self) {
  J(self)->closes++;
  return 0;
}

void Release(SonaryMidiBackend* self) {
  J(self)->releases++;
  // Frees what RecordingBackendCreate allocated, so `self` is dead afterwards; the journal stays
  // for the test to read.
  delete reinterpret_cast<RecordingBackend*>(self);
}

void ProgramChange(SonaryMidiBackend* self, int channel, int program) { Note(self, "pgm %d %d", channel, program); }

void NoteOn(SonaryMidiBackend* self, int channel, int note, int velocity) {
  // The masks keep the index within 128 keys and the shift within 32 bits. Channel 3, note 60 sets
  // bit 8 in sounding[60]; a repeated note-on sets the same bit, so one note-off clears it.
  J(self)->sounding[note & 127] |= 1u << (channel & 31);
  Note(self, "on %d %d %d", channel, note, velocity);
}

void NoteOff(SonaryMidiBackend* self, int channel, int note) {
  J(self)->sounding[note & 127] &= ~(1u << (channel & 31));
  Note(self, "off %d %d", channel, note);
}

void ControlChange(SonaryMidiBackend* self, int channel, int controller, int value) {
  // Controller 123 is MIDI's all notes off, so the channel's bit goes from every key.
  if (controller == 123)
    for (uint32_t& mask : J(self)->sounding) mask &= ~(1u << (channel & 31));
  Note(self, "cc %d %d %d", channel, controller, value);
}

void PitchBend(SonaryMidiBackend* self, int channel, int value) { Note(self, "bend %d %d", channel, value); }

void RenderFloat(SonaryMidiBackend* self, float* out, int frames) {
  J(self)->render_calls.push_back(frames);
  float level = reinterpret_cast<RecordingBackend*>(self)->level;
  // Overwrites the buffer of interleaved stereo, two floats a frame, and does not add to it.
  for (int i = 0; i < 2 * frames; ++i) out[i] = level;
}

void Instrument(SonaryMidiBackend* self, int channel, const uint8_t* bytes, int count) {
  // With a count of 0 the bytes are not touched and 00 is noted.
  Note(self, "instrument %d %d %02x", channel, count, count > 0 ? bytes[0] : 0);
}

void SysEx(SonaryMidiBackend* self, const uint8_t* bytes, int count) {
  // Needs at least one byte, since it reads the first and the last.
  Note(self, "sysex %d %02x..%02x", count, bytes[0], bytes[count - 1]);
}

void RolandProgram(SonaryMidiBackend* self, int part, int program) { Note(self, "rprog %d %d", part, program); }
void RolandInstrument(SonaryMidiBackend* self, int part, const uint8_t*, int count) {
  Note(self, "rinst %d %d", part, count);
}
void RolandSelect(SonaryMidiBackend* self, int channel, int part) { Note(self, "rselect %d %d", channel, part); }
void RolandEdit(SonaryMidiBackend* self, int part, int channel, int offset, const uint8_t*, int count) {
  Note(self, "redit %d %d %d %d", part, channel, offset, count);
}
void RolandBend(SonaryMidiBackend* self, int channel, int bend) { Note(self, "rbend %d %d", channel, bend); }
void Service(SonaryMidiBackend* self) { Note(self, "service"); }
// The words bend, rbend and gbend keep the three bend entries apart in the journal.
void Bend(SonaryMidiBackend* self, int channel, int bend) { Note(self, "gbend %d %d", channel, bend); }

void Notes(SonaryMidiBackend* self, uint32_t mask, uint32_t* table) {
  // Each entry keeps just the asked channels: a key held on channels 1 and 3 (mask 10) with `mask`
  // 8 gives 8.
  for (int k = 0; k < 128; ++k) table[k] = J(self)->sounding[k] & mask;
}

// Counts the attempt before failing, so a test can see that it was made.
int FailingOpen(SonaryMidiBackend* self, int rate, SonaryLogFn, void*) {
  J(self)->opens++;
  J(self)->open_rate = rate;
  return 1;
}

}  // namespace

SonaryMidiBackend* RecordingBackendCreate(RecordingJournal* journal, const RecordingOptions& options) {
  // The braces zero the table, so an entry that no option fills stays null.
  RecordingBackend* backend = new RecordingBackend{};
  backend->journal = journal;
  backend->level = options.render_level;
  SonaryMidiBackend& b = backend->base;
  // Any non-zero open_result selects the failing version, which returns 1 whatever the value.
  b.open = options.open_result ? FailingOpen : Open;
  b.close = Close;
  b.release = Release;
  b.program_change = ProgramChange;
  b.note_on = NoteOn;
  b.note_off = NoteOff;
  b.control_change = ControlChange;
  b.pitch_bend = PitchBend;
  if (options.render) b.render_float = RenderFloat;
  if (options.instrument) b.instrument = Instrument;
  if (options.roland) {
    b.sysex = SysEx;
    b.roland_program = RolandProgram;
    b.roland_instrument = RolandInstrument;
    b.roland_select = RolandSelect;
    b.roland_edit = RolandEdit;
    b.roland_bend = RolandBend;
  }
  if (options.service) {
    b.service = Service;
    b.bend = Bend;
    b.notes = Notes;
  }
  b.output = options.output;
  return &b;
}

}  // namespace vantis_test
