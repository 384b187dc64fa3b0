/*
 * Carries the parts of a flight that follow the fixed blocks: loose variables such as random
 * seeds, hyperspace and gate values, mission and pilot names and replay counters, then the timing
 * records and the roll channels. Snapshot_Extra mostly stores field by field as it walks and
 * reports only through ok. Snapshot_TimingState and Snapshot_Roll decode into scratch records,
 * check them, and only then pass them to the restore functions that change live timing. Those two
 * can return 0 with ok still set, so a caller has to look at the result as well as the cursor.
 */
#include "game98/flight/snapshot/snapshot_timing.h"

#include <cstring>
#include <initializer_list>

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/maths/math2.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "port/config/profile.h"
#include "port/flight/flight_frame.h"
#include "port/legacy/startup_settings.h"
#include "port/record/recording_file.h"
#include "port/record/recording_image.h"

static_assert((uint32_t)KS_REPLAY_BUFFER_BYTES == (uint32_t)SNAPSHOT_INPUT_OFFSET_LIMIT, "the input offset spans the input buffer");
static_assert((uint64_t)SNAPSHOT_FRAME_LIMIT == KS_REPLAY_RECORD_LIMIT_BYTES / KS_REPLAY_RECORD_BYTES,
              "the frame limit is the largest film's");

namespace {

// A same-width variable as its bytes.
template <typename T>
void Same(SnapshotCursor* c, T* live) {
  Snapshot_Bytes(c, live, sizeof(T));
}

// A signed byte of the live state stored as a 16-bit signed image value.
void SignedByteAsWord(SnapshotCursor* c, int8_t* live) {
  // Widening through int16_t keeps the sign: -3 goes into the image as 0xFFFD and reads back as
  // -3. An image value of 0x0080 is 128, which no signed byte holds, and is refused.
  const int16_t value = (int16_t)(uint16_t)Snapshot_Value(c, (uint16_t)(int16_t)*live, 2);
  if (!Snapshot_Reading(c)) return;
  if (value < -128 || value > 127) {
    c->ok = 0;
    return;
  }
  if (!c->dry) *live = (int8_t)value;
}

int HasNul(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// A text field of image_size bytes, taken from a live field at least as
// long; reading requires the NUL inside the field (and, with `name`, a
// mission file name this program may open).
void Text(SnapshotCursor* c, char* live, uint32_t image_size, uint32_t live_size, int mission_name) {
  if (c->buffer && c->direction == SNAPSHOT_READ) {
    const char* image = reinterpret_cast<const char*>(c->buffer + c->position);
    const int valid = mission_name ? Snapshot_MissionNameAccepted(image, image_size) : HasNul(image, image_size);
    if (!valid) {
      c->ok = 0;
      c->position += image_size;
      return;
    }
    if (!c->dry) {
      std::memcpy(live, image, image_size);
      // Clears the rest of a longer live field, so no tail of the previous text stays behind the
      // new one.
      std::memset(live + image_size, 0, live_size - image_size);
    }
    c->position += image_size;
    return;
  }
  // A live mission name too long for the field cannot be carried.
  if (mission_name && !HasNul(live, image_size)) c->ok = 0;
  Snapshot_Bytes(c, live, image_size);
}

int Flag(uint64_t value) { return value <= 1; }

int StartsWithFolder(const char* name, const char* folder) {
  for (; *folder; ++name, ++folder) {
    // Only the letters of name are folded, so folder must be given in lower case. A name shorter
    // than the folder ends the loop at its NUL, which matches no folder character.
    const char a = (*name >= 'A' && *name <= 'Z') ? (char)(*name - 'A' + 'a') : *name;
    if (a != *folder) return 0;
  }
  return 1;
}

// A remainder and its sign: the sign is -1, 0 or 1, a nonzero remainder
// carries its own sign and a zero sign goes only with a zero remainder.
int SignRule(int64_t remainder, int8_t sign, int64_t bound) {
  if (sign < -1 || sign > 1) return 0;
  if (remainder > bound || remainder < -bound) return 0;
  // A zero remainder may come with any of the three signs, so (0, -1) passes, while (5, 0) and (5,
  // -1) fail.
  if (remainder > 0 && sign != 1) return 0;
  if (remainder < 0 && sign != -1) return 0;
  return 1;
}

int TrackedObject(uint16_t object) {
  return object < KS_FLIGHT_WORLD_OBJECTS || object == KS_FLIGHT_WORLD_NO_OBJECT ||
         (object >= CREATE_MISSION_OBJECT_BASE && object < (uint32_t)CREATE_MISSION_OBJECT_BASE + FLIGHTOBJ_MISSION_OBJECTS);
}

// Every invariant of a decoded timing block (both directions).
int TimingValid(const SnapshotTimingState* s, int32_t edition, uint32_t unlocked, const KsFlightProfile* profile) {
  const KsFlightTimingState& t = s->timing;
  // The later tests measure stamps, serials and remainders against the clocks and interval of this
  // part, so it has to pass first.
  if (!KsFlightTiming_Check(&t, edition, unlocked)) return 0;
  for (uint32_t i = 0; i < KS_FLIGHT_WORLD_OBJECTS; ++i) {
    const KsFlightIntegrationObject& o = s->integration.objects[i];
    for (int64_t m : o.movement)
      if (m > 0x75FFFF || m < -0x75FFFF) return 0;
    for (const KsIntegrationChannel& ch : o.channels)
      if (!SignRule(ch.remainder, ch.sign, 235)) return 0;
    if (!TrackedObject(o.homing_target) || o.homing_tier > 6) return 0;
    // A stamp may equal the saved movement clock but not lie ahead of it.
    if (s->motion[i].movement_ticks > t.movement_ticks) return 0;
  }
  static const uint64_t kCraftLimits[KS_INTEGRATION_CRAFT_CHANNELS] = {0xEBFFFFFFFFull, 0xEBFFFFFFFFull,
                                                                      0xEBFFFFFFFFull, 0xFFFF, 235};
  for (const KsFlightIntegrationCraft& craft : s->integration.craft) {
    for (uint32_t k = 0; k < KS_INTEGRATION_CRAFT_CHANNELS; ++k) {
      const KsIntegrationChannel& ch = craft.channels[k];
      // Craft remainders are magnitudes with the direction in sign alone, so 7 with sign -1 passes
      // here though SignRule would refuse it. The cast to unsigned turns a negative remainder into
      // a huge value, which fails the limit.
      if ((uint64_t)ch.remainder > kCraftLimits[k] || ch.sign < -1 || ch.sign > 1) return 0;
      if (ch.remainder != 0 && ch.sign == 0) return 0;
    }
  }
  const KsPlayerTimingRecord& p = s->player;
  for (uint32_t k = 0; k < 8; ++k) {
    // Channels 0, 1 and 6 are bounded by the saved reference interval: an interval of 10 would
    // allow -9 to 9. The other five allow -235 to 235.
    const int64_t bound = (k == 0 || k == 1 || k == 6) ? (int64_t)t.reference_interval - 1 : 235;
    if (!SignRule(p.remainders[k], p.signs[k], bound)) return 0;
  }
  if (p.player_slot > 27 || p.cockpit_craft >= profile->craft_definition_count) return 0;
  // Narrower than TrackedObject: a mission-object number is not accepted as a camera target.
  if (p.camera_target >= KS_FLIGHT_WORLD_OBJECTS && p.camera_target != KS_FLIGHT_WORLD_NO_OBJECT) return 0;
  if (p.control_flags > 511 || !Flag(p.valid)) return 0;
  if (s->recovery.advance_serial > t.advance_serial || s->recovery.slot > 115) return 0;
  const KsFlightCameraChase& ch = s->chase;
  for (uint64_t stamp : ch.stamps)
    if (stamp > ch.ticks) return 0;
  if (ch.advance_serial > t.advance_serial || ch.ticks > t.movement_ticks) return 0;
  if (ch.tracked > 115 || !Flag(ch.valid)) return 0;
  return 1;
}

// The sign byte of a channel: 1, 255 (-1) or 0.
void Channel(SnapshotCursor* c, int64_t* remainder, int8_t* sign) {
  Same(c, remainder);
  Same(c, sign);
}

// Walks the 14,255 bytes into or out of `s`; 0 when a flag byte is above 1.
int WalkTiming(SnapshotCursor* c, SnapshotTimingState* s) {
  int flags = 1;
  KsFlightTimingState& t = s->timing;
  // Mode (one byte) and the interval (two) are the first three bytes, the ones
  // Snapshot_TimingState leaves out of its zero test; a field put before or between them would
  // shift that test.
  Snapshot_Scalar(c, &t.mode, 4, 1);
  Same(c, &t.reference_interval);
  Same(c, &t.period_remainder);
  Same(c, &t.advance_ticks);
  for (uint8_t* flag : {&t.advance_open, &t.period_due, &t.movement_done}) {
    Same(c, flag);
    // Bad flags are gathered rather than returned at once, so the walk reaches its end and the
    // position stays right.
    flags &= Flag(*flag);
  }
  Same(c, &t.advance_serial);
  Same(c, &t.movement_ticks);
  Same(c, &t.animation_serial);
  Same(c, &t.animation_time);
  Same(c, &t.overdue_periods);
  Snapshot_Bytes(c, t.pose_serials, sizeof t.pose_serials);
  // Fields go one at a time so that alignment gaps in the structs stay out of the image. A channel
  // takes nine bytes: eight of remainder and one of sign.
  for (KsFlightIntegrationObject& o : s->integration.objects) {
    Snapshot_Bytes(c, o.movement, sizeof o.movement);
    for (KsIntegrationChannel& ch : o.channels) Channel(c, &ch.remainder, &ch.sign);
    Same(c, &o.homing_target);
    Same(c, &o.homing_tier);
  }
  for (KsFlightIntegrationCraft& craft : s->integration.craft)
    for (KsIntegrationChannel& ch : craft.channels) Channel(c, &ch.remainder, &ch.sign);
  for (KsReferenceMotionEntry& m : s->motion) {
    Snapshot_Bytes(c, m.position, sizeof m.position);
    Same(c, &m.movement_ticks);
    Same(c, &m.valid);
  }
  KsPlayerTimingRecord& p = s->player;
  for (uint32_t k = 0; k < 8; ++k) Channel(c, &p.remainders[k], &p.signs[k]);
  Same(c, &p.player_slot);
  Same(c, &p.cockpit_craft);
  Same(c, &p.camera_target);
  Same(c, &p.control_flags);
  Same(c, &p.valid);
  flags &= Flag(p.valid);
  KsPlayerRecovery& r = s->recovery;
  Snapshot_Bytes(c, r.position, sizeof r.position);
  Same(c, &r.advance_serial);
  Same(c, &r.slot);
  Same(c, &r.valid);
  KsFlightCameraChase& ch = s->chase;
  Snapshot_Bytes(c, ch.stamps, sizeof ch.stamps);
  Same(c, &ch.advance_serial);
  Same(c, &ch.ticks);
  Same(c, &ch.tracked);
  Same(c, &ch.valid);
  flags &= Flag(ch.valid);
  return flags;
}

int AllZero(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (bytes[i]) return 0;
  return 1;
}

}  // namespace

int Snapshot_MissionNameAccepted(const char* name, size_t size) {
  // strnlen gives size itself when no NUL lies in the field, so the string functions below run
  // only on a terminated name.
  const size_t length = strnlen(name, size);
  if (length == size) return 0;
  // The program keeps the mission as ";mission\NAME.ksi" or ";classic\NAME.ksi":
  // those folders, and nothing else, may come before the file name.
  static const char* const kFolders[] = {";mission\\", ";classic\\"};
  for (const char* folder : kFolders) {
    if (StartsWithFolder(name, folder)) {
      // At most one folder is taken off. ";Mission\A.KSI" leaves "A.KSI" and passes; a second
      // folder would still hold ';' and a backslash and fail below.
      name += std::strlen(folder);
      break;
    }
  }
  if (!*name) return 0;
  for (const char* at = name; *at; ++at)
    if (*at == '\\' || *at == '/' || *at == ':' || *at == ';' || *at == '+') return 0;
  // Two dots in a row are refused anywhere, even inside a name such as "A..B".
  return std::strstr(name, "..") == nullptr;
}

void Snapshot_Extra(SnapshotCursor* c) {
  Same(c, &g_gameRandomSeed);
  Same(c, &g_elapsedTicks);
  Same(c, &g_simStepScale);
  Same(c, &calcframerate);
  // The live counter is one byte in a two-byte image field, so an image value of 256 or more is
  // refused.
  Snapshot_Scalar(c, &g_flightOscillator.counter, 1, 2);
  SignedByteAsWord(c, &g_flightOscillator.direction);
  Same(c, &g_flightOscillator.value);
  Snapshot_Bytes(c, g_flightRandomPairs, sizeof g_flightRandomPairs);
  Same(c, &g_hyperspaceStreakLength);
  Same(c, &g_playerHyperspaceElapsedTicks);
  Same(c, &g_hyperspaceflag);
  Same(c, &g_hyperspaceSavedDebrisEnabled);
  Same(c, &g_hyperspaceSavedBackdropsEnabled);
  Same(c, &g_hyperspaceAbortAndCollisionsAllowed);
  // The image keeps the six values of one entry together while the live arrays are separate, so
  // whole arrays cannot be copied at once.
  for (uint32_t i = 0; i < GATE_RECOVERY_ENTRIES; ++i) {
    Same(c, &g_gatePreviousX[i]);
    Same(c, &g_gatePreviousY[i]);
    Same(c, &g_gatePreviousZ[i]);
    Same(c, &g_gatePreviousRoll[i]);
    Same(c, &g_gatePreviousPitch[i]);
    Same(c, &g_gatePreviousYaw[i]);
  }
  Same(c, &g_modelLightDirectionX);
  Same(c, &g_modelLightDirectionY);
  Same(c, &g_modelLightDirectionZ);
  // After a read, Text clears as many bytes as the live array is longer than the field; a smaller
  // live array would make that unsigned difference wrap.
  static_assert(sizeof g_currentMissionFile >= SNAPSHOT_MISSION_NAME_BYTES, "the mission name field fits");
  Text(c, g_currentMissionFile, SNAPSHOT_MISSION_NAME_BYTES, sizeof g_currentMissionFile, 1);
  Snapshot_Bytes(c, g_PilotObjectRefs, sizeof g_PilotObjectRefs);
  for (char* name : g_PilotSlotNames) {
    // A capture carries the name as it is; only a read needs its NUL.
    if (Snapshot_Reading(c))
      Text(c, name, sizeof g_PilotSlotNames[0], sizeof g_PilotSlotNames[0], 0);
    else
      Snapshot_Bytes(c, name, sizeof g_PilotSlotNames[0]);
  }
  Snapshot_Bytes(c, g_pilotSlotFlightGroupIndices, sizeof g_pilotSlotFlightGroupIndices);
  Snapshot_Bytes(c, g_pilotSlotCraftIndices, sizeof g_pilotSlotCraftIndices);
  Snapshot_Bytes(c, g_pilotSlotSkillValues, sizeof g_pilotSlotSkillValues);

  // The recording's counters go through locals: they are checked in both
  // directions and stored only outside playback, where the replay layer's
  // own counters stay.
  uint32_t offset = 0;
  if (c->direction == SNAPSHOT_CAPTURE && g_ReplayInputPointer && g_ReplayBufferStart) {
    const int64_t distance = g_ReplayInputPointer - g_ReplayBufferStart;
    if (distance < 0 || distance > SNAPSHOT_INPUT_OFFSET_LIMIT)
      c->ok = 0;
    else
      offset = (uint32_t)distance;
  }
  // Nothing is stored yet: the locals hold image values on a read and live values otherwise, so
  // one test below serves both directions.
  const uint64_t recording = Snapshot_Value(c, g_ReplayRecording, 2);
  const uint64_t available = Snapshot_Value(c, g_ReplayRecordedFlightAvailable, 2);
  const uint64_t frames = Snapshot_Value(c, g_ReplayFrameCount, 4);
  const uint64_t capacity = Snapshot_Value(c, g_ReplayCapacityFrames, 4);
  const uint64_t index = Snapshot_Value(c, g_ReplayBufferIndex, 4);
  const uint64_t seed = Snapshot_Value(c, g_ReplayRandomSeed & 0xFFFFu, 2);  // the low 16 bits are kept
  const uint64_t spool = Snapshot_Value(c, g_ReplaySpoolEnabled, 1);
  offset = (uint32_t)Snapshot_Value(c, offset, 4);
  // The offset has to fall on a record boundary: with 13-byte records 26 passes and 27 fails. The
  // index may equal the record count, the place just past the last record of a full buffer.
  if (offset > SNAPSHOT_INPUT_OFFSET_LIMIT || offset % KS_REPLAY_RECORD_BYTES != 0 || !Flag(recording) ||
      !Flag(available) || !Flag(spool) || frames > SNAPSHOT_FRAME_LIMIT || index > KS_REPLAY_BUFFER_RECORDS)
    c->ok = 0;
  // ok covers the whole walk so far, so an earlier refusal in another field also keeps these
  // counters from being stored.
  if (!Snapshot_Storing(c) || !c->ok || g_replayviewmode != 0) return;
  g_ReplayRecording = (uint8_t)recording;
  g_ReplayRecordedFlightAvailable = (uint8_t)available;
  g_ReplayFrameCount = (uint32_t)frames;
  g_ReplayCapacityFrames = (uint32_t)capacity;
  g_ReplayBufferIndex = (uint32_t)index;
  // The upper half of the seed is not carried: a live 0x12345678 is captured as 0x5678 and comes
  // back as 0x00005678.
  g_ReplayRandomSeed = (uint32_t)seed;
  g_ReplaySpoolEnabled = (uint8_t)spool;
  // The image's offset and index are each accepted up to the buffer's end
  // (1,024 records, 13,312 bytes). The next record goes where the index
  // says, so the pointer is kept at 13 x index and never taken on its own;
  // the stores and reads at the pointer check the buffer's end themselves.
  if (g_ReplayBufferStart) g_ReplayInputPointer = g_ReplayBufferStart + (size_t)index * KS_REPLAY_RECORD_BYTES;
}

int Snapshot_TimingState(SnapshotCursor* c, int32_t edition, uint32_t unlocked, SnapshotTimingState* s) {
  const int64_t start = c->position;
  const KsFlightProfile* profile = KsProfile_Flight((KsEditionId)edition);
  // Snapshot_Timing reuses one scratch record across calls, so it is cleared here; fields that no
  // save function fills then go into the image as zeros.
  std::memset(s, 0, sizeof *s);
  if (!profile) {
    c->ok = 0;
    c->position = start + SNAPSHOT_TIMING_BYTES;
    return 0;
  }
  if (c->direction == SNAPSHOT_CAPTURE) {
    if (unlocked) {
      KsFlightTiming_Save(&s->timing);
      KsFlightIntegration_Save(&s->integration);
      KsReferenceMotion_Save(s->motion);
      KsPlayerTiming_Save(&s->player, &s->recovery);
      KsFlightCamera_SaveTiming(&s->chase);
    } else {
      // Only the interval is set; the zeros left by the memset are what the test below asks of
      // such an image when it is read back.
      s->timing.reference_interval = profile->reference_interval;
    }
  }
  // Native timing carries zeros after the interval.
  if (c->buffer && c->direction == SNAPSHOT_READ && !unlocked &&
      !AllZero(c->buffer + c->position + 3, SNAPSHOT_TIMING_BYTES - 3)) {
    // ok is not cleared on this path; the refusal is in the result alone.
    c->position = start + SNAPSHOT_TIMING_BYTES;
    return 0;
  }
  // Decoding fills the scratch copy whatever the dry flag: the walk only
  // stores into `s`, never into live state.
  SnapshotCursor walk = *c;
  walk.dry = 0;
  const int flags = WalkTiming(&walk, s);
  c->position = walk.position;
  if (!walk.ok) c->ok = 0;
  if (!c->buffer) return 1;  // measuring
  // A capture is held to the same rules as a read, so a live state that breaks them gives 0
  // although its bytes are already in the buffer.
  if (!flags || !walk.ok || !TimingValid(s, edition, unlocked, profile)) return 0;
  if (!Snapshot_Storing(c)) return 1;
  char message[256];
  // Live timing changes from here on, after the whole record has passed. The first restore to
  // refuse ends the sequence and gives 0; the restores before it are not undone, and the message
  // text is dropped.
  if (!KsFlightTiming_Restore(&s->timing)) return 0;
  if (!KsFlightIntegration_Restore(&s->integration, message, sizeof message)) return 0;
  KsReferenceMotion_Restore(s->motion);
  if (!KsPlayerTiming_Restore(&s->player, &s->recovery, message, sizeof message)) return 0;
  return KsFlightCamera_RestoreTiming(&s->chase, message, sizeof message);
}

int Snapshot_Timing(SnapshotCursor* c, int32_t edition, uint32_t unlocked) {
  static SnapshotTimingState scratch;  // 23 KB: kept off the stack, main thread only
  return Snapshot_TimingState(c, edition, unlocked, &scratch);
}

int Snapshot_Roll(SnapshotCursor* c, int32_t edition, uint32_t unlocked) {
  const KsFlightProfile* profile = KsProfile_Flight((KsEditionId)edition);
  KsPlayerTimingRecord record = {};
  // In every other case the record stays zero, so a capture with unlocked 0 writes the empty
  // channels that the test below requires.
  if (c->direction == SNAPSHOT_CAPTURE && unlocked) KsPlayerTiming_Save(&record, nullptr);
  SnapshotCursor walk = *c;
  walk.dry = 0;  // into the scratch record only
  Snapshot_Bytes(&walk, &record.roll, 2);
  // Channels 0 to 7 travel in the timing section; those from 8 up are carried here.
  for (uint32_t k = 8; k < KS_PLAYER_TIMING_CHANNELS; ++k) {
    Snapshot_Bytes(&walk, &record.remainders[k], 8);
    Snapshot_Bytes(&walk, &record.signs[k], 1);
  }
  c->position = walk.position;
  if (!walk.ok) c->ok = 0;
  if (!c->buffer) return c->ok;
  if (!profile) return 0;
  // One bound for channel 8 and one for channel 9; a further channel would need its own entry. The
  // interval comes from the edition's profile, not from the timing section.
  const int64_t bound[2] = {(int64_t)profile->reference_interval - 1, 235};
  for (uint32_t k = 8; k < KS_PLAYER_TIMING_CHANNELS; ++k) {
    const int64_t rem = record.remainders[k];
    const int8_t sign = record.signs[k];
    if (sign < -1 || sign > 1) return 0;
    if (!unlocked) {
      if (rem != 0 || sign != 0) return 0;
      continue;
    }
    if (rem > bound[k - 8] || rem < -bound[k - 8]) return 0;
    // The same pairing as in SignRule: a zero remainder may keep a nonzero sign.
    if ((rem > 0 && sign != 1) || (rem < 0 && sign != -1)) return 0;
  }
  if (!Snapshot_Storing(c)) return c->ok;
  char message[256];
  // Also reached with unlocked 0, when the remainders and signs have been checked to be zero.
  if (!KsPlayerTiming_RestoreRoll(&record, message, sizeof message)) return 0;
  return c->ok;
}
