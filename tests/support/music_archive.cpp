/*
 * Packs named entries into a music archive, and makes a one-note cue and a list of cue names taken
 * from the flight script's banks and sequence.
 */
#include "support/music_archive.h"

#include <set>

#include "sonary/sound/fscript.h"

#include "support/byte_builder.h"
#include "support/midi_sound_writer.h"

namespace vantis_test {

std::vector<uint8_t> MusicArchive(const std::vector<MusicArchiveEntry>& entries) {
  ByteBuilder b;
  for (const MusicArchiveEntry& e : entries) {
    b.Tag(e.type.c_str()).Text(e.name, 8);
    // A declared size of 0 or more is written as it stands, and the data follows whole either way.
    b.U32((uint32_t)(e.declared_size < 0 ? (int64_t)e.data.size() : e.declared_size)).Bytes(e.data);
  }
  return b.Take();
}

std::vector<uint8_t> FlightCue(int note) {
  // Times count from the previous event: 480 + 1440 = 1920 ticks, four beats of 480.
  return MidiContainer("GMD ", {MidiTrackWriter()
                                    .NoteOn(0, 0, note, 100)
                                    .GameMarkers(480, {1})
                                    .NoteOff(1440, 0, note)
                                    .EndOfTrack(0)
                                    .Bytes()});
}

std::vector<std::string> FlightScriptCues(size_t count, const char* filler) {
  Dos94_fscript_MsStartScript();
  // The set sorts the names and drops those that several banks share.
  std::set<std::string> named;
  auto add = [&](const KsMusicBank& bank) {
    for (int32_t i = 0; i < bank.named; ++i) named.insert(bank.points[i].cue);
  };
  for (const KsMusicBank& bank : g_musicStateSdpBanks) add(bank);
  add(g_musicSequenceData);
  std::vector<std::string> cues(named.begin(), named.end());
  if (count == 0) return cues;
  // Fillers go behind the sorted names as VN0, VN1 and so on.
  for (int i = 0; cues.size() < count; ++i) cues.push_back(filler + std::to_string(i));
  cues.resize(count);
  return cues;
}

}  // namespace vantis_test
