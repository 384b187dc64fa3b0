/*
 * Sets up what a flight needs around it and takes it down again in a fixed order. FlightSettings
 * loads the configuration, binds storage and starts the profiles, while FlightSessionTest runs the
 * flight timing inside an active flight. FakeFlightWorld installs pointers to its own fields, so a
 * test and the port read and write the same values. Its routines capture nothing and reach the
 * fake through g_fake, so one can exist at a time.
 */
#include "port/flight/flight_fixture.h"

#include <cstdio>

#include "port/config/config.h"
#include "port/config/profile.h"
#include "port/music/midi_backend.h"
#include "port/storage/storage.h"
#include "port/world/flight_timing.h"

namespace vantis_test {

// The steps build on each other: settings, storage, installation, then profiles. A constructor
// cannot use the fatal assertions, so failures gather in ok_, which a test must check.
FlightSettings::FlightSettings() : folders_(std::make_unique<ConfigFolders>()) {
  char message[1024] = "";
  ok_ = KsConfig_Load(folders_->vfs(), message, sizeof message) == 1;
  EXPECT_TRUE(ok_) << message;
  KsStorage_Bind(folders_->vfs());
  OstrelVfsDesc desc = {"Fernhollow", "VantisTests", roots_.path().c_str(), roots_.path().c_str(),
                        roots_.path().c_str(), nullptr};
  installation_ = OstrelVfs_Create(&desc);
  EXPECT_NE(installation_, nullptr);
  Install(true);
  // The profiles start only if the settings loaded and the installation exists; otherwise message
  // keeps its earlier text.
  ok_ = ok_ && installation_ && KsProfile_Init(message, sizeof message) == 1;
  EXPECT_TRUE(ok_) << message;
}

FlightSettings::~FlightSettings() {
  // The profiles installed themselves as storage's edition source.
  KsStorage_SetEditionSource(nullptr);
  // Storage lets go of the installations and the settings folders before they are destroyed, or it
  // would be left with dangling pointers.
  KsStorage_BindInstallations(nullptr, nullptr, nullptr);
  KsStorage_Bind(nullptr);
  KsConfig_Shutdown();
  OstrelVfs_Destroy(installation_);
}

// One installation stands in for all three, so a test cannot tell editions apart by the pointer.
void FlightSettings::Install(bool dos) {
  KsStorage_BindInstallations(dos ? installation_ : nullptr, dos ? installation_ : nullptr, installation_);
}

// The values go unquoted into the YAML, so a comma or brace in one would change its structure.
// Request("ks94") writes flight: {version: ks94, update_rate: unlocked}, and the reload makes it
// current.
void FlightSettings::Request(const std::string& version, const std::string& rate, const std::string& arrangement) {
  folders_->WriteUser("version: 1\nflight: {version: " + version + ", update_rate: " + rate +
                      "}\nmusic: {arrangement: " + arrangement + "}\n");
  char message[1024] = "";
  EXPECT_EQ(KsConfig_Load(folders_->vfs(), message, sizeof message), 1) << message;
}

// A failed creation is tolerated: its message is not reported, and the resources are released
// either way.
void FlightSettings::OpenMusic() {
  char message[256] = "";
  SonaryMidiBackend* backend = KsMidiBackend_Create(message, sizeof message);
  if (backend) backend->release(backend);
  KsMidiBackend_ReleaseResources();
}

static FakeFlightWorld* g_fake = nullptr;

// Takes up to six numbers; printf ignores those the format does not use. Text beyond 127
// characters is cut.
static void Record(const char* format, int a, int b, int c, int d = 0, int e = 0, int f = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c, d, e, f);
  if (g_fake) g_fake->calls.push_back(text);
}

FakeFlightWorld::FakeFlightWorld() {
  g_fake = this;
  // Slot 0 is a real object, so a target left at zero would point at it.
  camera.target = KS_FLIGHT_WORLD_NO_OBJECT;
  for (KsWarheadGuidance& entry : guidance) entry.target = KS_FLIGHT_WORLD_NO_OBJECT;
  KsFlightWorld world = {};
  world.elapsed_ticks = &elapsed_ticks;
  world.sim_step_scale = &sim_step_scale;
  world.objects = objects;
  world.craft = craft;
  world.guidance = guidance;
  world.player = &player;
  world.camera = &camera;
  world.hyperspace = &hyperspace;
  world.replay_view_mode = &replay_view_mode;
  world.flight_key_mods = &flight_key_mods;
  world.scaled_input_yaw = &scaled_input_yaw;
  world.scaled_input_pitch = &scaled_input_pitch;
  world.move_delta_x = &move_delta[0];
  world.move_delta_y = &move_delta[1];
  world.move_delta_z = &move_delta[2];
  world.camera_forward_x = &camera_forward[0];
  world.camera_forward_y = &camera_forward[1];
  world.camera_forward_z = &camera_forward[2];
  world.divide_fraction = &divide_fraction;
  world.trig_yaw = &trig_yaw;
  world.trig_pitch = &trig_pitch;
  world.trig_distance = &trig_distance;
  world.mission_result = &mission_result;
  world.mission_end = &mission_end;
  world.current_action_key = &current_action_key;
  world.action_key = &action_key;
  // The engine's percentage scales by the fraction with 0xFFFF as 1.0; its
  // frame adjustment scales a per-second amount to the frame.
  world.percentage = [](int32_t value, uint16_t fraction) -> int32_t {
    // 1000 at 0x8000 gives 500. Without the special case, 1000 at 0xFFFF would give 999. The
    // 64-bit product keeps large values from overflowing.
    return fraction == 0xFFFF ? value : (int32_t)(((int64_t)value * fraction) >> 16);
  };
  world.framerate_adjust = [](int16_t amount) -> int32_t {
    // At 236 ticks a second, 100 over a frame of 59 ticks gives 25, and 3 gives 0 because the
    // division drops the fraction.
    return (int32_t)amount * g_fake->elapsed_ticks / KS_FLIGHT_TICKS_PER_SECOND;
  };
  world.calc_view = [](int16_t roll, int16_t pitch, int16_t heading, int16_t roll_offset, int16_t pitch_offset,
                       int16_t heading_offset, KsFlightObject* target) {
    // The slot comes from the pointer's distance to objects, so target must be null, recorded as
    // -1, or an element of that array.
    int slot = target ? (int)(target - g_fake->objects) : -1;
    Record("view %d %d %d %d %d %d", roll, pitch, heading, roll_offset, pitch_offset, heading_offset);
    // Record has no room for a seventh number, so the slot is added to the entry it has just
    // pushed.
    g_fake->calls.back() += " target " + std::to_string(slot);
  };
  world.ctop = [](int32_t x, int32_t y, int32_t z) {
    Record("ctop %d %d %d", x, y, z);
    g_fake->trig_yaw = 0x1111;
    g_fake->trig_pitch = 0x2222;
    g_fake->trig_distance = 333;
  };
  // Answers in one packed value, 0x000001BC44443333, where ctop writes the trig fields. The
  // numbers differ from those of ctop, which shows whose result was used.
  world.ctop93 = [](int32_t x, int32_t y, int32_t z) -> uint64_t {
    Record("ctop93 %d %d %d", x, y, z);
    return (uint64_t)444 << 32 | (uint64_t)0x4444 << 16 | 0x3333;
  };
  world.replay_view = [] { Record("replay view", 0, 0, 0); };
  KsFlightWorld_Install(&world);
}

FakeFlightWorld::~FakeFlightWorld() {
  KsFlightWorld_Install(nullptr);
  g_fake = nullptr;
}

// Whole division: 10 ticks give a scale of 23, and more than 236 give 0. Zero ticks also give 0
// instead of dividing by zero.
void FakeFlightWorld::Frame(uint16_t ticks) {
  elapsed_ticks = ticks;
  sim_step_scale = ticks ? (uint16_t)(KS_FLIGHT_TICKS_PER_SECOND / ticks) : 0;
}

// Writes only type, position and state, so the other fields of a slot placed twice keep their
// values. A slot past the guidance entries keeps its state pointer, null at first.
KsFlightObject& FakeFlightWorld::Place(uint16_t slot, int32_t x, int32_t y, int32_t z) {
  KsFlightObject& object = objects[slot];
  object.type = 1;
  object.x = x;
  object.y = y;
  object.z = z;
  if (slot < KS_FLIGHT_WORLD_CRAFT)
    object.state = &craft[slot];
  else if (slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE + KS_FLIGHT_WORLD_GUIDANCE)
    object.state = &Guidance(slot);
  return object;
}

// Timing ends while the flight's profile is still active. This also runs for a test that never
// called Begin, where the reset does nothing.
void FlightSessionTest::TearDown() {
  KsFlightTiming_EndSession();
  flight_.reset();
}

// A failed assertion leaves only Begin, with timing not started; the test body goes on.
void FlightSessionTest::Begin(int32_t edition, int rate) {
  flight_ = std::make_unique<ActiveFlight>(edition, rate);
  ASSERT_TRUE(flight_->ok());
  KsFlightTiming_BeginSession();
}

}  // namespace vantis_test
