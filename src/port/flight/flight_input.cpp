#include "port/flight/flight_input.h"

#include <cstring>

#include "port/flight/flight_frame.h"
#include "port/flight/flight_preferences.h"
#include "port/input/flight_controls.h"
#include "port/input/input.h"
#include "port/run/run.h"
#include "port/world/flight_world.h"

namespace {

void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// A whole record at `at` before `end`, compared as addresses: `at` may
// already lie past `end`.
bool RecordFits(const uint8_t* at, const uint8_t* end) {
  if (!at || !end) return false;
  uintptr_t from = reinterpret_cast<uintptr_t>(at), to = reinterpret_cast<uintptr_t>(end);
  return from <= to && to - from >= KS_FLIGHT_INPUT_RECORD_SIZE;
}

// Who takes a playback fault in place of the run failing; none by default.
void (*s_playbackFault)(const char* message) = nullptr;

}  // namespace

void KsFlightInput_SetPlaybackFaultHandler(void (*handler)(const char* message)) { s_playbackFault = handler; }

void KsFlightInput_PlaybackFault(const char* message) {
  if (s_playbackFault)
    s_playbackFault(message);
  else
    KsRun_Fail(message);
}

int KsFlightInput_WriteRecord(const KsFlightInputValues* values, int camera_detached, uint8_t* out,
                              const uint8_t* end) {
  // The writer never passes the buffer's end, whatever the recording's
  // capacity says: a full buffer is the caller's to deal with.
  if (!RecordFits(out, end)) return 0;
  std::memset(out, 0, KS_FLIGHT_INPUT_RECORD_SIZE);
  PutU16(out + offsetof(KsReplayInputRecord, action_key), values->action_key);
  out[offsetof(KsReplayInputRecord, duration)] = static_cast<uint8_t>(values->ticks & 0xFF);
  if (!camera_detached) {
    PutU16(out + offsetof(KsReplayInputRecord, yaw), static_cast<uint16_t>(values->yaw));
    PutU16(out + offsetof(KsReplayInputRecord, pitch), static_cast<uint16_t>(values->pitch));
    out[offsetof(KsReplayInputRecord, buttons)] = static_cast<uint8_t>(values->buttons & 0xFF);
    PutU16(out + offsetof(KsReplayInputRecord, roll), static_cast<uint16_t>(values->roll));
  }
  out[offsetof(KsReplayInputRecord, throttle_command)] = values->throttle_command;
  PutU16(out + offsetof(KsReplayInputRecord, throttle_value), values->throttle_value);
  return 1;
}

int KsFlightInput_ReadRecord(const uint8_t* bytes, const uint8_t* end, KsFlightInputValues* values) {
  std::memset(values, 0, sizeof *values);
  // Playback stops at the buffer's end instead of reading whatever follows it.
  if (!RecordFits(bytes, end)) {
    KsFlightInput_PlaybackFault("Flight recording reads past its input buffer");
    return 0;
  }
  uint8_t command = bytes[offsetof(KsReplayInputRecord, throttle_command)];
  uint16_t throttle = GetU16(bytes + offsetof(KsReplayInputRecord, throttle_value));
  if (command > 1 || (command == 0 && throttle != 0)) {
    KsFlightInput_PlaybackFault("Flight recording contains an invalid throttle command");
    return 0;
  }
  // A recording file can hold any 16 bits here, but flight key codes are one
  // byte and 253..255 mean no code. The flight code looks its commands up by
  // the action key, so a code above 252 is refused the way an invalid
  // throttle is instead of being handed on.
  uint16_t key = GetU16(bytes + offsetof(KsReplayInputRecord, action_key));
  if (key > KS_FLIGHT_INPUT_LAST_KEY) {
    KsFlightInput_PlaybackFault("Flight recording contains an invalid action key");
    return 0;
  }
  values->action_key = key;
  values->yaw = static_cast<int16_t>(GetU16(bytes + offsetof(KsReplayInputRecord, yaw)));
  values->pitch = static_cast<int16_t>(GetU16(bytes + offsetof(KsReplayInputRecord, pitch)));
  values->buttons = bytes[offsetof(KsReplayInputRecord, buttons)];
  values->ticks = bytes[offsetof(KsReplayInputRecord, duration)];
  values->roll = static_cast<int16_t>(GetU16(bytes + offsetof(KsReplayInputRecord, roll)));
  values->throttle_command = command;
  values->throttle_value = throttle;
  return 1;
}

KsFlightInputButtonResult KsFlightInput_Buttons(KsFlightInputButtonState* state, uint16_t buttons, uint16_t ticks,
                                                int camera_detached) {
  static const struct {
    uint16_t bits;
    uint16_t key;
  } kCombinations[] = {{4, 114}, {8, 46}, {15, 119}, {11, 216}, {7, 115}};
  KsFlightInputButtonResult result{};
  result.buttons = buttons;
  result.fire = (buttons & 13) == 1 && !camera_detached;
  uint16_t was = state->previous & 15, now = buttons & 15;
  for (const auto& combination : kCombinations) {
    if (was == combination.bits && now != combination.bits) {
      result.action_key = combination.key;
      break;
    }
  }
  if ((buttons & 14) == 2) {
    // The hold time saturates: a hold of minutes must not wrap back into a
    // short one (the button would read released and pick a target).
    uint32_t held = (uint32_t)state->hold_ticks + ticks;
    state->hold_ticks = static_cast<uint16_t>(held > 0xFFFF ? 0xFFFF : held);
    state->previous = buttons;
    // A short hold is a targeting press; the craft sees button 2 only once
    // it has been held longer than that.
    if (state->hold_ticks <= KS_FLIGHT_INPUT_HOLD_TICKS) result.buttons &= static_cast<uint16_t>(~2u);
    return result;
  }
  if ((state->previous & 14) == 2 && state->hold_ticks <= KS_FLIGHT_INPUT_HOLD_TICKS) result.pick_target = 1;
  state->previous = buttons;
  state->hold_ticks = 0;
  return result;
}

int KsFlightInput_KeepsPause(uint16_t key) {
  return key == 0 || key == 8 || (key >= 91 && key <= 93) || (key >= 219 && key <= 231);
}

namespace {

// Key codes of the host's own flight keys.
enum : uint16_t {
  kKeyEscape = 27,
  kKeyRecord = 99,    // C
  kKeyHome = 104,     // H: leave once out of the fight
  kKeyPause = 112,    // P
  kKeyPauseAlt = 143,
  kKeyViewer = 118,   // V
  kKeyCockpitReset = 130,
  kKeyClearMessage = 149,
};
enum : int32_t { kRead = 0, kPaused = 1, kViewer = 2, kRecord = 3 };
enum : int {
  kSoundRecord = 29,
  kMessageClear = 0,
  kMessagePaused = 1,
  kMessageResumed = 2,
  kMessageRecording = 54,
  kMessageStopped = 55,
  kMessageNoCheckpoint = 56,
  kMessageFilmUsedUp = 59,
  kMessageNoRecording = 61,
  kMessageCheckpointFailed = 79,
};
enum : uint8_t { kViewNotRemembered = 255, kViewDetached = 18 };

KsFlightInputServices s_services = {};
// The recording's counters and input buffer: the flight's own.
uint8_t*& Pointer() { return *s_services.replay_input_pointer; }
// The input buffer's end for a record at `at`; null without a buffer or
// when `at` lies before the buffer's start, so that no record fits there.
const uint8_t* BufferEnd(const uint8_t* at) {
  uint8_t* start = *s_services.replay_buffer_start;
  if (!start || reinterpret_cast<uintptr_t>(at) < reinterpret_cast<uintptr_t>(start)) return nullptr;
  return start + KS_FLIGHT_INPUT_BUFFER_BYTES;
}
uint8_t& Recording() { return *s_services.recording; }
uint8_t& Available() { return *s_services.flight_available; }
uint32_t& Frames() { return *s_services.recorded_frames; }
uint32_t& Index() { return *s_services.buffer_index; }

void Message(int number) {
  s_services.message(number);
}
void Sound(int effect) {
  s_services.trigger_sound(effect, -1);
}
void EngineSound(int suppressed) {
  s_services.engine_sound(suppressed);
}

int16_t MasterVolume() { return s_services.get_master_volume(); }
void SetMasterVolume(int16_t volume) {
  s_services.set_master_volume(volume);
}
// Music silenced and paused; returns the volume to restore.
int16_t HoldMusic() {
  int16_t volume = MasterVolume();
  SetMasterVolume(0);
  s_services.pause_music();
  return volume;
}
void ReleaseMusic(int16_t volume) {
  SetMasterVolume(volume);
  s_services.resume_music();
}

int ObjectExists(uint16_t slot) { return KsFlightWorld_InUse(slot); }

int RecordingAllowed() {
  return s_services.display_active() && !*KsFlightWorld_Get()->hyperspace && !s_services.player_out();
}

void StopRecording(int message = kMessageStopped) {
  // Records the spool file did not take are not part of the recording.
  if (!s_services.spool_input()) Frames() = Frames() >= Index() ? Frames() - Index() : 0;
  Recording() = 0;
  Index() = 0;
  Message(message);
}

void StartRecording() {
  if (!s_services.save_start_checkpoint()) {
    Message(kMessageNoCheckpoint);
    Available() = 0;
    return;
  }
  Frames() = 0;
  Index() = 0;
  if (s_services.spooling()) s_services.open_spool_file();
  Recording() = 1;
  Pointer() = *s_services.replay_buffer_start;
  Message(kMessageRecording);
  Available() = 1;
  *s_services.replay_seed = *s_services.game_seed;
}

void ToggleRecording() {
  Sound(kSoundRecord);
  if (Recording())
    StopRecording();
  else
    StartRecording();
  calcframerate = 0;
  Sound(kSoundRecord);
}

void ResetCockpitView() {
  const KsFlightWorld* world = KsFlightWorld_Get();
  int audio = s_services.flight_audio();
  int16_t volume = audio ? HoldMusic() : 0;
  s_services.render_transition();
  uint8_t& remembered = *s_services.camera_view;
  int view = s_services.camera_detached() || world->camera->target != world->player->slot ? (int)kViewDetached
                                                                                              : remembered;
  remembered = kViewNotRemembered;
  *s_services.hud_cockpit_view = -1;
  s_services.set_pilot_view(view);
  s_services.message_init();
  if (audio) ReleaseMusic(volume);
}

// The live frame's keys. 1 when the frame goes on to be recorded, 0 when it
// waits (pause, viewer).
int ReadLive(KsFlightInputState* in) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  if (!ObjectExists(world->camera->target)) {
    world->camera->target = world->player->slot;
    s_services.reset_view();
  }
  s_services.read_input();
  uint16_t& key = *world->current_action_key;
  switch (key) {
    case kKeyEscape: {
      // The host's settings overlay takes Escape; the game never sees it.
      // Without an overlay the key stays the flight's own Escape, which
      // leaves for the in-flight options; taken here, it would do nothing.
      // The overlay is the port's, reached through the input bridge's
      // services as the bridge itself reaches it.
      if (!KS_INPUT(settings_overlay)()) break;
      KS_INPUT(request_settings)(0);
      key = 0;
      break;
    }
    case kKeyRecord:
      if (RecordingAllowed()) ToggleRecording();
      break;
    case kKeyPause:
    case kKeyPauseAlt:
      if (s_services.flight_audio()) {
        EngineSound(1);
        in->saved_master_volume = HoldMusic();
      } else {
        in->saved_master_volume = 0;
      }
      Message(kMessagePaused);
      KsFlightControls_ResetThrottle();
      in->state = kPaused;
      return 0;
    case kKeyViewer:
      if (!RecordingAllowed()) break;
      if (!Available()) {
        Message(kMessageNoRecording);
        break;
      }
      if (Recording()) StopRecording();
      calcframerate = 0;
      s_services.render_transition();
      s_services.open_viewer();
      in->state = kViewer;
      return 0;
    case kKeyCockpitReset:
      ResetCockpitView();
      break;
    case kKeyClearMessage:
      Message(kMessageClear);
      break;
    default:
      break;
  }
  KsFlightControls_SampleThrottle(&in->throttle_command, &in->throttle_value);
  return 1;
}

void WriteFrameRecord(const KsFlightInputState* in) {
  uint8_t*& pointer = Pointer();
  if (Recording() != 1 || !pointer) return;
  const KsFlightWorld* world = KsFlightWorld_Get();
  KsFlightInputValues values = {};
  values.action_key = *world->current_action_key;
  values.yaw = *world->scaled_input_yaw;
  values.pitch = *world->scaled_input_pitch;
  values.buttons = *world->flight_key_mods;
  values.ticks = *world->elapsed_ticks;
  values.roll = g_ksInputRoll;
  values.throttle_command = in->throttle_command;
  values.throttle_value = in->throttle_value;
  if (!KsFlightInput_WriteRecord(&values, s_services.camera_detached(), pointer, BufferEnd(pointer))) {
    // No room left in the input buffer (nothing drained it): the recording
    // ends as when the film is used up, rather than writing past the buffer.
    StopRecording(kMessageFilmUsedUp);
    return;
  }
  pointer += KS_FLIGHT_INPUT_RECORD_SIZE;
  s_services.next_replay_store();
}

// What every frame ends with, whatever its input came from.
int Tail(KsFlightInputState* in) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  in->state = kRead;
  if (s_services.player_out()) {
    if (!ObjectExists(world->player->slot) || *world->current_action_key == kKeyHome) *world->mission_end = 1;
    return 1;
  }
  if (!*world->hyperspace) {
    // The button state carried from frame to frame is the player's.
    KsPlayerFlightState* player = world->player;
    KsFlightInputButtonState state = {player->previousButtons, player->targetButtonTicks};
    KsFlightInputButtonResult r =
        KsFlightInput_Buttons(&state, *world->flight_key_mods, *world->elapsed_ticks, s_services.camera_detached());
    player->previousButtons = state.previous;
    player->targetButtonTicks = state.hold_ticks;
    if (r.fire) s_services.fire_weapon();
    if (r.action_key) *world->current_action_key = r.action_key;
    *world->flight_key_mods = r.buttons;
    if (r.pick_target) {
      int32_t target = s_services.pick_target();
      if (target >= 0) s_services.set_target(target);
    }
  }
  int eligible = KsFlightControls_ThrottleEligible();
  const KsFlightObject* object = world->player->object;
  const KsCraftState* craft = world->player->craft;
  s_services.control_step();
  if (eligible && world->player->object == object && world->player->craft == craft)
    KsFlightControls_ApplyThrottle(in->throttle_command, in->throttle_value);
  return 1;
}

// A recorded frame in place of the live input.
int Playback(KsFlightInputState* in) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  uint8_t*& pointer = Pointer();
  if (!pointer) {
    KsFlightInput_PlaybackFault("Flight recording has no input records");
    return 1;
  }
  KsFlightInputValues values;
  // A record out of range fails the port here and is never played.
  if (!KsFlightInput_ReadRecord(pointer, BufferEnd(pointer), &values)) return 1;
  in->throttle_command = values.throttle_command;
  in->throttle_value = values.throttle_value;
  *world->current_action_key = values.action_key;
  *world->scaled_input_yaw = values.yaw;
  *world->scaled_input_pitch = values.pitch;
  *world->flight_key_mods = values.buttons;
  g_ksInputRoll = values.roll;
  pointer += KS_FLIGHT_INPUT_RECORD_SIZE;
  s_services.next_replay_count();
  if (values.action_key == KS_FLIGHT_INPUT_OPTIONS_KEY) {
    // The craft's control step reads the option records that follow.
    s_services.control_step();
    return 1;
  }
  return Tail(in);
}

}  // namespace

void KsFlightInput_SetServices(const KsFlightInputServices* services) {
  s_services = services ? *services : KsFlightInputServices{};
}

const KsFlightInputServices* KsFlightInput_Services(void) { return &s_services; }

const uint8_t* KsFlightInput_NextRecord(void) {
  const uint8_t* pointer = Pointer();
  return RecordFits(pointer, BufferEnd(pointer)) ? pointer : nullptr;
}

int KsFlightInput_WriteRepairRecord(const uint8_t priorities[8]) {
  uint8_t*& pointer = Pointer();
  if (!RecordFits(pointer, BufferEnd(pointer))) return 0;
  std::memset(pointer, 0, KS_FLIGHT_INPUT_RECORD_SIZE);
  for (int i = 0; i < 8; i += 2) {
    pointer[i] = priorities[i + 1];
    pointer[i + 1] = priorities[i];
  }
  pointer += KS_FLIGHT_INPUT_RECORD_SIZE;
  return 1;
}

int KsFlightInput_Tick(KsFlightInputState* in) {
  const KsFlightWorld* world = KsFlightWorld_Get();
  switch (in->state) {
    case kRead:
      in->throttle_command = 0;
      in->throttle_value = 0;
      if (KsFlightPreferences_ApplyGameplay()) {
        // The options group was recorded in place of this frame's record.
        *world->current_action_key = 0;
        *world->flight_key_mods = 0;
        *world->scaled_input_pitch = 0;
        *world->scaled_input_yaw = 0;
        g_ksInputRoll = 0;
        s_services.control_step();
        return 1;
      }
      if (*world->replay_view_mode) return Playback(in);
      if (!ReadLive(in)) return 0;
      break;
    case kPaused: {
      uint16_t key = s_services.raw_key();
      if (KsFlightInput_KeepsPause(key)) return 0;
      Message(kMessageResumed);
      KsFlightFrame_ResumeClock();
      calcframerate = 0;
      *world->action_key = 0;
      if (s_services.flight_audio()) {
        ReleaseMusic(in->saved_master_volume);
        EngineSound(0);
      }
      break;
    }
    case kViewer:
      KsFlightFrame_ResumeClock();
      if (*s_services.return_to_checkpoint) {
        if (s_services.save_replay_buffer()) {
          // The flight leaves for the in-flight menus.
          *world->mission_result = 13;
          *world->mission_end = 1;
        } else {
          *s_services.return_to_checkpoint = 0;
          Message(kMessageCheckpointFailed);
        }
      } else {
        Message(kMessageResumed);
      }
      break;
    default:
      break;
  }
  in->state = kRecord;
  WriteFrameRecord(in);
  return Tail(in);
}

void KsFlightInput_Cancel(KsFlightInputState* in) {
  if (in->state == kPaused && s_services.flight_audio()) {
    ReleaseMusic(in->saved_master_volume);
    EngineSound(0);
  }
  *in = KsFlightInputState{};
}
