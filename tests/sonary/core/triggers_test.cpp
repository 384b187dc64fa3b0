/*
 * Exercises commands that run when a song reaches a marker or when a delay runs out, fades that
 * move a parameter step by step, and the table of functions through which digital sounds are
 * played. The fixture gives a test one player and registers the marker song as sound 3; the test
 * then stores commands, starts sounds and moves time. Song time moves with Tick, while delays and
 * fades move only where a test calls their step function itself. Callbacks write into globals,
 * which have to be emptied before use because they outlive a test. Among the results, -5 stands
 * for a bad argument and -6 for a full table.
 */
#include "sonary/core/triggers.h"

#include <gtest/gtest.h>

#include "sonary/core/commands.h"
#include "sonary/core/fade_steps.h"
#include "sonary/core/fades.h"
#include "sonary/core/wave.h"
#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

using vantis_test::MidiContainer;
using vantis_test::MidiTrackWriter;
using vantis_test::SonarySoundAdd;

namespace {

// One callback that ran. A deferred command has no marker, so it is recorded with marker -1.
struct Fired {
  int64_t marker;
  int64_t tag;
};
// Global because the callbacks are plain functions that get no pointer to the test. The order of
// entries is the order in which the commands ran.
std::vector<Fired> g_fired;

void RecordMarker(int64_t marker, const int64_t* args) { g_fired.push_back({marker, args[0]}); }
void RecordDeferred(const int64_t* args) { g_fired.push_back({-1, args[0]}); }

// The kind says which function member of the command is valid, so both have to be set together.
// The tag comes back as args[0] and tells apart commands that share RecordMarker.
SonaryCommand MarkerFn(int64_t tag) {
  SonaryCommand command = {};
  command.kind = SONARY_COMMAND_MARKER_FN;
  command.marker_fn = RecordMarker;
  command.args[0] = tag;
  return command;
}

SonaryCommand DeferredFn(int64_t tag) {
  SonaryCommand command = {};
  command.kind = SONARY_COMMAND_DEFERRED_FN;
  command.deferred_fn = RecordDeferred;
  command.args[0] = tag;
  return command;
}

// Arguments are filled from the front in the order the opcode expects, and the list must not be
// longer than the command's args array.
SonaryCommand Opcode(int32_t opcode, std::initializer_list<int64_t> args) {
  SonaryCommand command = SonaryCommand_Opcode(opcode);
  int i = 0;
  for (int64_t a : args) command.args[i++] = a;
  return command;
}

// Markers 5, 200 and 7, one beat apart.
std::vector<uint8_t> MarkerSong() {
  // Each delta counts from the event before it: marker 5 falls on tick 0, 200 on 480, the
  // marker-128 form on 960 and 7 on 1,440. The distant end of track keeps the song playing while
  // tests read its state after the last marker.
  return MidiContainer(
      "MIDI",
      {MidiTrackWriter().Marker(0, 5).Marker(480, 200).Marker128(480).Marker(480, 7).EndOfTrack(0x0FFFFFF).Bytes()});
}

// A song without notes or markers, for tests that need a second sound that plays on but sends no
// notes of its own.
std::vector<uint8_t> Silence() { return MidiContainer("MIDI", {MidiTrackWriter().EndOfTrack(0x0FFFFFF).Bytes()}); }

class SonaryTriggers : public vantis_test::SonaryTest {
 protected:
  // The list is emptied first so that callbacks of an earlier test are not counted. Sound 3 is
  // only registered here; a test that needs it playing starts it itself.
  void SetUp() override {
    g_fired.clear();
    Create(1);
    SonarySoundAdd(3, MarkerSong());
  }
  std::vector<int64_t> Markers() {
    std::vector<int64_t> out;
    for (const Fired& f : g_fired) out.push_back(f.marker);
    return out;
  }
  std::vector<int64_t> Tags() {
    std::vector<int64_t> out;
    for (const Fired& f : g_fired) out.push_back(f.tag);
    return out;
  }
};

// A digital side with sound 5 playing.
int32_t DigitalPlaying(SonaryInstance*, SonarySoundId sound) { return sound == 5; }
// A result of 0 ends the walk: any id below 5 leads to 5, and 5 or above leads to nothing.
SonarySoundId DigitalNext(SonaryInstance*, SonarySoundId after) { return after < 5 ? 5 : 0; }
// The sound id is ignored, so this claims one instance even for a sound that is not playing. The
// test of next_sound relies on that.
int32_t DigitalGet(SonaryInstance*, SonarySoundId, int32_t id) { return id == SONARY_PARAM_INSTANCES ? 1 : -5; }

}  // namespace

// A trigger of marker 0 matches any marker, and a trigger is used up when it fires. That is why
// the first one records marker 5 but adds nothing at 200, and why the table is empty at the end.
TEST_F(SonaryTriggers, MarkersFireMatchingTriggersOnceInTableOrder) {
  SonaryCommand any = MarkerFn(1), high = MarkerFn(2), seven = MarkerFn(3), seven_again = MarkerFn(4);
  ASSERT_EQ(sonary_set_trigger(instance, 3, 0, &any), 0);
  ASSERT_EQ(sonary_set_trigger(instance, 3, 128, &high), 0);
  ASSERT_EQ(sonary_set_trigger(instance, 3, 7, &seven), 0);
  ASSERT_EQ(sonary_set_trigger(instance, 3, 7, &seven_again), 0);
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);  // marker 5: the any-marker trigger only
  EXPECT_EQ(Tags(), (std::vector<int64_t>{1}));
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_LAST_MARKER), 5);
  // A clock tick moves the song by about 3.3 ticks, so a beat of 480 takes 146 of them. One has
  // been spent already, which leaves 145 here and 146 for each later beat.
  Tick(145);  // marker 200: the trigger of marker 128
  EXPECT_EQ(Tags(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(Markers(), (std::vector<int64_t>{5, 200}));
  // The trigger of marker 128 was used up by marker 200, so no callback runs here and only the
  // last marker shows that the event was read.
  Tick(146);  // the marker-128 form reports 128
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_LAST_MARKER), 128);
  Tick(146);  // marker 7: both of its triggers, in table order
  EXPECT_EQ(Tags(), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(sonary_check_trigger(instance, -1, -1, -1), 0);
}

// A stored start command counts as a pending start of the sound it names until it runs. In
// check_trigger, -1 leaves out a condition, and the result is the number of triggers that match
// the rest.
TEST_F(SonaryTriggers, OpcodeCommandsReplayPublicCalls) {
  SonarySoundAdd(4, Silence());
  SonaryCommand start = Opcode(SONARY_OP_START_SOUND, {4, 60});
  SonaryCommand volume = Opcode(SONARY_OP_SET_PARAM, {4, SONARY_PARAM_VOLUME, 33});
  ASSERT_EQ(sonary_set_trigger(instance, 3, 5, &start), 0);
  // Markers above 127 match only triggers of marker 128.
  ASSERT_EQ(sonary_set_trigger(instance, 3, 200, &volume), 0);
  ASSERT_EQ(sonary_set_trigger(instance, 3, 128, &volume), 0);
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_PENDING_STARTS), 1);
  EXPECT_EQ(sonary_check_trigger(instance, 3, -1, SONARY_OP_START_SOUND), 1);
  // The check compares the marker as it was stored; 200 is not folded into 128 here, as it is when
  // a marker is played.
  EXPECT_EQ(sonary_check_trigger(instance, -1, 200, -1), 1);
  EXPECT_EQ(sonary_check_trigger(instance, -1, -1, SONARY_OP_SET_PARAM), 2);
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_PRIORITY), 60);
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_PENDING_STARTS), 0);
  Tick(145);
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_VOLUME), 33);
  // The trigger stored for marker 200 is still there after that marker has passed, since only the
  // one for 128 matched it.
  EXPECT_EQ(sonary_check_trigger(instance, 3, 200, -1), 1);
}

// Commands are tagged records: a large command word is an unknown opcode,
// never an address to call.
TEST_F(SonaryTriggers, CommandWordsAboveTheOpcodesAreRefusedNotCalled) {
  SonaryCommand bogus = Opcode(0x401000, {3});
  ASSERT_EQ(sonary_set_trigger(instance, 3, 5, &bogus), 0);
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  Tick(1);
  EXPECT_TRUE(Logged("ERROR:bogus opcode..."));
  int64_t args[10] = {};
  // Numbers without an operation give -1, while the operation that does nothing counts as a
  // success and gives 0.
  for (int32_t opcode : {0, 5, 6, 17, 20, 30, -1}) EXPECT_EQ(SnCommands_ExecOpcode(instance, opcode, args), -1);
  EXPECT_EQ(SnCommands_ExecOpcode(instance, SONARY_OP_NOTHING, args), 0);
  // A function of the wrong kind for its table, or none, is refused.
  SonaryCommand deferred = DeferredFn(1), marker = MarkerFn(1), empty = MarkerFn(1);
  // The kind is right but there is no function to call. This is refused when the command is
  // stored, so it never gets into the table to be fired.
  empty.marker_fn = nullptr;
  EXPECT_EQ(sonary_set_trigger(instance, 3, 0, &deferred), -5);
  EXPECT_EQ(sonary_set_trigger(instance, 3, 0, &empty), -5);
  EXPECT_EQ(sonary_defer_command(instance, 1, &marker), -5);
  EXPECT_EQ(sonary_set_trigger(instance, 3, 0, nullptr), -5);
  EXPECT_EQ(sonary_set_trigger(instance, 0, 0, &marker), -5);
}

// Triggers and deferred commands have separate tables, each with its own limit. Clearing returns
// the number of triggers removed, here the single one of marker 4.
TEST_F(SonaryTriggers, TablesHaveFixedRoom) {
  SonaryCommand command = MarkerFn(1);
  for (int i = 0; i < SN_TRIGGER_COUNT; ++i) ASSERT_EQ(sonary_set_trigger(instance, 3, i, &command), 0);
  EXPECT_EQ(sonary_set_trigger(instance, 3, 99, &command), -6);
  EXPECT_TRUE(Logged("ERR: tr unable to alloc trigger..."));
  EXPECT_EQ(sonary_clear_trigger(instance, 3, 4, -1), 1);
  EXPECT_EQ(sonary_check_trigger(instance, 3, -1, -1), SN_TRIGGER_COUNT - 1);
  SonaryCommand later = DeferredFn(1);
  for (int i = 0; i < SN_DEFERRED_COUNT; ++i) ASSERT_EQ(sonary_defer_command(instance, 100, &later), 0);
  EXPECT_EQ(sonary_defer_command(instance, 100, &later), -6);
  // The table is still full, yet the result is -5 and not -6: a delay of 0 is refused before room
  // is looked for.
  EXPECT_EQ(sonary_defer_command(instance, 0, &later), -5);
  // Stopping all sounds empties both tables, the deferred commands included, so the last call
  // finds room again.
  EXPECT_EQ(sonary_stop_all_sounds(instance), 0);
  EXPECT_EQ(sonary_check_trigger(instance, -1, -1, -1), 0);
  EXPECT_EQ(sonary_defer_command(instance, 100, &later), 0);
}

// A delay of n runs in the nth step: 1 in the first, 60 in the sixtieth. The loop makes steps 2 to
// 59, in which nothing may run.
TEST_F(SonaryTriggers, DeferredCommandsRunAfterTheirSixtyHertzSteps) {
  SonaryCommand one = DeferredFn(1), sixty = DeferredFn(60);
  ASSERT_EQ(sonary_defer_command(instance, 1, &one), 0);
  ASSERT_EQ(sonary_defer_command(instance, 60, &sixty), 0);
  SnTriggers_DeferredStep(instance);
  EXPECT_EQ(Tags(), (std::vector<int64_t>{1}));
  for (int step = 2; step < 60; ++step) SnTriggers_DeferredStep(instance);
  EXPECT_EQ(Tags(), (std::vector<int64_t>{1}));
  SnTriggers_DeferredStep(instance);
  EXPECT_EQ(Tags(), (std::vector<int64_t>{1, 60}));
  EXPECT_EQ(instance->triggers.pending, 1);  // cleared at the next step that finds nothing
  SnTriggers_DeferredStep(instance);
  EXPECT_EQ(instance->triggers.pending, 0);
}

// Stopping a sound removes the triggers that wait on its markers, but not commands of other sounds
// that act on it. Forgetting the sound removes those too. Sound 3 is never started here, so
// triggers can be stored for a sound that is not playing.
TEST_F(SonaryTriggers, StoppingASoundClearsItsTriggersAndForgettingClearsMentions) {
  SonarySoundAdd(4, Silence());
  ASSERT_EQ(sonary_start_sound(instance, 4, 50), 0);
  SonaryCommand on4 = MarkerFn(1);
  SonaryCommand stop4 = Opcode(SONARY_OP_STOP_SOUND, {4});
  SonaryCommand share = Opcode(SONARY_OP_SHARE_PARTS, {3, 4});
  SonaryCommand later = Opcode(SONARY_OP_START_SOUND, {4, 10});
  ASSERT_EQ(sonary_set_trigger(instance, 4, 0, &on4), 0);
  ASSERT_EQ(sonary_set_trigger(instance, 3, 0, &stop4), 0);
  ASSERT_EQ(sonary_set_trigger(instance, 3, 1, &share), 0);
  ASSERT_EQ(sonary_defer_command(instance, 50, &later), 0);
  // The start waits in the deferred table, so pending starts are counted there as well as among
  // the triggers.
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_PENDING_STARTS), 1);
  ASSERT_EQ(sonary_stop_sound(instance, 4), 0);
  EXPECT_EQ(sonary_check_trigger(instance, 4, -1, -1), 0);
  EXPECT_EQ(sonary_check_trigger(instance, 3, -1, -1), 2);
  // Both triggers of sound 3 go, although the share command names sound 4 only in its second
  // argument. The deferred start of sound 4 goes with them.
  sonary_forget_sound(instance, 4);
  EXPECT_EQ(sonary_check_trigger(instance, 3, -1, -1), 0);
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_PENDING_STARTS), 0);
}

// The walk takes the lowest id above the given one from both sides. After 5 the digital side
// answers 0, which means none and must not win over the MIDI sound 7.
TEST_F(SonaryTriggers, NextSoundWalksMidiAndDigitalSoundsInIdOrder) {
  EXPECT_EQ(sonary_next_sound(instance, 0), 0u);
  SnWaveOps ops = *SnWave_NoDigitalSide();  // every entry filled
  ops.is_playing = DigitalPlaying;
  ops.next_sound = DigitalNext;
  ops.get_param = DigitalGet;
  SnWave_Bind(&ops);
  SonarySoundAdd(7, Silence());
  ASSERT_EQ(sonary_start_sound(instance, 7, 50), 0);
  EXPECT_EQ(sonary_next_sound(instance, 0), 5u);
  EXPECT_EQ(sonary_next_sound(instance, 5), 7u);
  EXPECT_EQ(sonary_next_sound(instance, 7), 0u);
  EXPECT_EQ(sonary_get_param(instance, 5, SONARY_PARAM_TYPE), 2);
  EXPECT_EQ(sonary_get_hook(instance, 5), -2);
  EXPECT_EQ(sonary_set_hook(instance, 5, 1), 2);
  // DigitalGet would answer 1 for sound 8 as well, so the 0 shows that its answer is not used for
  // a sound that is not playing.
  EXPECT_EQ(sonary_get_param(instance, 8, SONARY_PARAM_INSTANCES), 0);
  EXPECT_EQ(sonary_get_param(instance, 8, SONARY_PARAM_VOLUME), -1);
  EXPECT_EQ(sonary_stop_sound(instance, 8), -1);
}

// The fade moves at each step, but the sound takes the value only at every sixth. The distance
// covered is cut to a whole number: at step 6, 127 x 6 / 60 = 12.7 becomes 12, leaving 115.
TEST_F(SonaryTriggers, VolumeFadeAppliesTenTimesASecondAndStopsAtZero) {
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  ASSERT_EQ(sonary_fade_param(instance, 3, SONARY_PARAM_VOLUME, 0, 60), 0);
  std::vector<int> applied;
  int last = 127;
  for (int step = 1; step <= 59; ++step) {
    SnFades_Step(instance);
    int volume = sonary_get_param(instance, 3, SONARY_PARAM_VOLUME);
    if (volume != last) applied.push_back(volume);
    last = volume;
  }
  EXPECT_EQ(applied, (std::vector<int>{115, 102, 89, 77, 64, 51, 39, 26, 13}));
  // The sixtieth step is kept out of the loop because it reaches volume 0, which stops the sound;
  // its type then reads -1.
  SnFades_Step(instance);
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_TYPE), -1);
  EXPECT_EQ(instance->fades.fades[0].active, 0);
}

// Fades are told apart by sound and parameter, so the pan fade runs beside the volume fade, while
// a second volume fade takes the place of the first.
TEST_F(SonaryTriggers, FadesStartReplaceAndRefuse) {
  SonarySoundAdd(4, Silence());
  ASSERT_EQ(sonary_start_sound(instance, 4, 50), 0);
  EXPECT_EQ(sonary_fade_param(instance, 4, SONARY_PARAM_VOLUME, 10, 0), 0);
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_VOLUME), 10);
  EXPECT_EQ(sonary_fade_param(instance, 4, SONARY_PARAM_PAN, 0, 30), 0);
  EXPECT_EQ(sonary_fade_param(instance, 4, SONARY_PARAM_VOLUME, 100, 30), 0);
  EXPECT_EQ(sonary_fade_param(instance, 4, SONARY_PARAM_VOLUME, 120, 6), 0);  // replaces the one before
  // Six steps complete the new volume fade. Had the replaced one still been running, its own value
  // at this point would be 10 + 90 x 6 / 30 = 28.
  for (int step = 0; step < 6; ++step) SnFades_Step(instance);
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_VOLUME), 120);
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_PAN), 52);  // 64 - 6 x 64 / 30, applied at step 6
  EXPECT_EQ(sonary_fade_param(instance, 4, SONARY_PARAM_PART_TRIM + 2, 0, 6), 0);
  EXPECT_EQ(sonary_fade_param(instance, 4, SONARY_PARAM_USER, 0, 6), -5);
  EXPECT_EQ(sonary_fade_param(instance, 4, SONARY_PARAM_VOLUME, 0, -1), -5);
  EXPECT_EQ(sonary_fade_param(instance, 0, SONARY_PARAM_VOLUME, 0, 1), -5);
  // Volume 0 in no time also stops the sound, just as a fade that reaches 0 does.
  EXPECT_EQ(sonary_fade_param(instance, 4, SONARY_PARAM_VOLUME, 0, 0), 0);
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_TYPE), -1);
  // These sounds are not playing, yet their fades are accepted. Different ids keep them from
  // replacing each other, and filling the whole table works only if stopping sound 4 gave back the
  // entries of its unfinished fades.
  for (int i = 0; i < SN_FADE_COUNT; ++i) ASSERT_EQ(sonary_fade_param(instance, 100 + i, SONARY_PARAM_PAN, 0, 9), 0);
  EXPECT_EQ(sonary_fade_param(instance, 99, SONARY_PARAM_PAN, 0, 9), -6);
  EXPECT_TRUE(Logged("ERROR: fd unable to alloc fade..."));
}

// A target outside a parameter's range is held to the range: the fade runs
// step by step without overflow to the end of the range, and the sound takes
// that end (a volume fade below 0 stops the sound) instead of stalling at the
// last value it accepted.
TEST_F(SonaryTriggers, FadesToTargetsOutsideTheRangeEndAtTheRangesEnd) {
  // Marks the cases in which the sound stops; no case has -100 as the real end of its range.
  constexpr int32_t kStops = -100;
  struct Case {
    int32_t id;
    int32_t target;
    int32_t time;
    int32_t end;  // kStops: the sound stops at the last step
  };
  // The cases share one sound and run in order, so each starts from what the last one left. Pan
  // goes down to 0 and then from 0 up to 127; detune goes from 9216 to -9216. The first volume
  // case starts at its end value and must simply stay there.
  const Case cases[] = {
      {SONARY_PARAM_PAN, INT32_MIN, 1, 0},          {SONARY_PARAM_PAN, 200, 13, 127},
      {SONARY_PARAM_DETUNE, INT32_MAX, 7, 9216},    {SONARY_PARAM_DETUNE, -10000, 9, -9216},
      {SONARY_PARAM_SPEED, INT32_MIN, 60, 0},       {SONARY_PARAM_SPEED, 300, 12, 255},
      {SONARY_PARAM_PRIORITY, 500, 12, 127},        {SONARY_PARAM_PART_TRIM + 2, -40, 6, 0},
      {SONARY_PARAM_VOLUME, INT32_MAX, 10, 127},    {SONARY_PARAM_VOLUME, -1, 10, kStops},
      {SONARY_PARAM_VOLUME, INT32_MIN, 10, kStops},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " to " << c.target);
    // True for the first case and again after a volume case that stopped the sound.
    if (sonary_get_param(instance, 3, SONARY_PARAM_TYPE) == -1) {
      ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
    }
    const int32_t start = sonary_get_param(instance, 3, c.id);
    const int32_t target = c.end == kStops ? 0 : c.end;
    ASSERT_EQ(sonary_fade_param(instance, 3, c.id, c.target, c.time), 0);
    // One fade runs at a time and gives its entry back at the end, so each case finds its fade in
    // the first entry.
    const SnFade& fade = instance->fades.fades[0];
    int64_t previous = fade.current;
    // Turns a falling fade into a rising one so that the same two comparisons serve both
    // directions: from 64 down to 0, -64 to -0 rises.
    const int64_t sign = target < start ? -1 : 1;
    for (int step = 0; step < c.time; ++step) {
      SnFades_Step(instance);
      // Each value lies between the last one and the end of the range.
      EXPECT_GE(fade.current * sign, previous * sign);
      EXPECT_LE(fade.current * sign, target * sign);
      previous = fade.current;
    }
    // The entry keeps its last value after it is given back, also when that value has just stopped
    // the sound.
    EXPECT_EQ(fade.current, target);
    EXPECT_EQ(fade.active, 0);
    // A stopped sound has no volume left to read, so its type is checked for -1 instead. The end
    // value is read right after the last step, which shows that it is applied even when the time,
    // such as 7 or 13, is not a multiple of six.
    const int32_t id = c.end == kStops ? SONARY_PARAM_TYPE : c.id;
    EXPECT_EQ(sonary_get_param(instance, 3, id), c.end == kStops ? -1 : c.end);
  }
  // A fade in no time takes the end of the range at once.
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  EXPECT_EQ(sonary_fade_param(instance, 3, SONARY_PARAM_PAN, 1000, 0), 0);
  EXPECT_EQ(sonary_get_param(instance, 3, SONARY_PARAM_PAN), 127);
}

// Triggers that hold a function are found by comparing the function itself, and -1 again stands
// for any sound or marker. The opcode trigger on the same marker must be neither counted nor
// removed.
TEST_F(SonaryTriggers, FunctionTriggersAreFoundAndClearedByTheirFunction) {
  SonaryCommand fn = MarkerFn(1);
  SonaryCommand op = Opcode(SONARY_OP_NOTHING, {});
  ASSERT_EQ(sonary_set_trigger(instance, 3, 5, &fn), 0);
  ASSERT_EQ(sonary_set_trigger(instance, 3, 5, &op), 0);
  EXPECT_EQ(SnTriggers_CheckFunction(instance, 3, -1, RecordMarker), 1);
  EXPECT_EQ(SnTriggers_CheckFunction(instance, 3, 6, RecordMarker), 0);
  EXPECT_EQ(sonary_check_trigger(instance, 3, 5, SONARY_OP_NOTHING), 1);
  EXPECT_EQ(SnTriggers_ClearFunction(instance, -1, 5, RecordMarker), 1);
  EXPECT_EQ(sonary_check_trigger(instance, 3, -1, -1), 1);
}

namespace {

// A log shared by the functions below. One list for all of them lets the test compare the order of
// calls as well as their arguments.
struct DigitalCalls {
  std::vector<std::string> calls;
} g_digital;

int32_t DigitalStart(SonaryInstance*, SonarySoundId sound, int32_t priority, int32_t flags) {
  g_digital.calls.push_back("start " + std::to_string(sound) + " " + std::to_string(priority) + " " +
                            std::to_string(flags));
  return 0;
}
int32_t DigitalStop(SonaryInstance*, SonarySoundId sound) {
  g_digital.calls.push_back("stop " + std::to_string(sound));
  return 0;
}
int32_t DigitalPause(SonaryInstance*) {
  g_digital.calls.push_back("pause");
  return 0;
}
int32_t DigitalResume(SonaryInstance*) {
  g_digital.calls.push_back("resume");
  return 0;
}
void DigitalVolumes(SonaryInstance*) { g_digital.calls.push_back("volumes"); }

// Just these opening bytes are enough for a sound to be passed to the digital side.
std::vector<uint8_t> Voice() { return {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e'}; }

}  // namespace

// What a sound's data begins with decides where a start goes. Refused starts must not reach the
// digital side, so the list of calls at the end has only the two that succeeded.
TEST_F(SonaryTriggers, DigitalSoundsGoThroughTheBoundDigitalSide) {
  g_digital = {};
  SnWaveOps ops = *SnWave_NoDigitalSide();  // every entry filled
  ops.start = DigitalStart;
  ops.stop = DigitalStop;
  ops.pause = DigitalPause;
  ops.resume = DigitalResume;
  ops.is_playing = DigitalPlaying;
  ops.apply_group_volume = DigitalVolumes;
  SnWave_Bind(&ops);
  SonarySoundAdd(5, Voice());
  SonarySoundAdd(6, {'R', 'I', 'F', 'F'});
  EXPECT_EQ(sonary_start_sound(instance, 5, 40), 0);
  EXPECT_EQ(sonary_start_wave(instance, 5, 41, 3), 0);
  EXPECT_EQ(sonary_start_wave(instance, 5, 41, 2), -1);
  EXPECT_EQ(sonary_start_wave(instance, 3, 41, 0), -1);  // MIDI data
  EXPECT_EQ(sonary_start_sound(instance, 6, 40), -1);
  // The data begins with neither form the start accepts, and the log shows its first four bytes in
  // hex: R, I, F and F are 52, 49, 46 and 46.
  EXPECT_TRUE(Logged("sonary_start_sound id=0x6 pri=40 -> bad-magic 52494646"));
  EXPECT_EQ(sonary_start_sound(instance, 77, 40), -1);
  EXPECT_TRUE(Logged("ERR: null sound addr in StartSound()..."));
  // Reaches DigitalStop because DigitalPlaying reports sound 5 as playing.
  EXPECT_EQ(sonary_stop_sound(instance, 5), 0);
  EXPECT_EQ(sonary_set_group_volume(instance, 1, 100), 127);
  EXPECT_EQ(sonary_pause(instance), 1);
  EXPECT_EQ(sonary_resume(instance), 0);
  EXPECT_EQ(g_digital.calls,
            (std::vector<std::string>{"start 5 40 0", "start 5 41 3", "stop 5", "volumes", "pause", "resume"}));
  // Without a digital side, digital sounds do not start.
  SnWave_Bind(nullptr);
  EXPECT_EQ(sonary_start_sound(instance, 5, 40), -1);
  EXPECT_EQ(sonary_stream_start(instance, 5, 40, 1), -2);
}

// A marker of the first sound stops the second; the second is not updated
// afterwards in the same tick, and a sound started in its place waits for
// the next tick.
TEST_F(SonaryTriggers, AMarkerCommandMayStopAndReplaceOtherPlayersMidTick) {
  // The fixture has made an instance with a single player, which has to go before one with two is
  // made. Sound 3 stays registered and need not be added again.
  Destroy();
  Create(0);  // two players
  // The note lies one tick into the song, within reach of the first clock tick. If sound 4 were
  // still updated after being stopped, note 50 would show up in the events.
  SonarySoundAdd(4, MidiContainer("MIDI", {MidiTrackWriter().NoteOn(1, 0, 50, 100).EndOfTrack(0x0FFFFFF).Bytes()}));
  SonarySoundAdd(5, MidiContainer("MIDI", {MidiTrackWriter().NoteOn(0, 0, 51, 100).EndOfTrack(0x0FFFFFF).Bytes()}));
  ASSERT_EQ(sonary_start_sound(instance, 4, 10), 0);  // updated after sound 3
  ASSERT_EQ(sonary_start_sound(instance, 3, 50), 0);
  SonaryCommand stop = Opcode(SONARY_OP_STOP_SOUND, {4});
  SonaryCommand start = Opcode(SONARY_OP_START_SOUND, {5, 20});
  ASSERT_EQ(sonary_set_trigger(instance, 3, 5, &stop), 0);
  // Stored after the stop and run after it, so the player of sound 4 is free by the time sound 5
  // asks for one.
  ASSERT_EQ(sonary_set_trigger(instance, 3, 5, &start), 0);
  Tick(1);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(sonary_get_param(instance, 4, SONARY_PARAM_TYPE), -1);
  // Sound 5 is already playing but has not moved, though its player comes later in this very tick.
  EXPECT_EQ(sonary_get_param(instance, 5, SONARY_PARAM_TICK), 0);
  Tick(1);
  // The leading 2 is the clock tick: the note at the very start of sound 5 is sent one tick after
  // the sound was started.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"2 cc 9 18 20", "2 on 9 51 100"}));
}
