/*
 * Writes music settings, creates the MIDI back end from them and checks which synthesizer comes
 * out, which music resources go with it and what the player is told. MusicBackend runs the game's
 * setup with a configuration or loads another one afterwards, then Create keeps the back end and
 * its message for the test. Fakes for the MT-32 and SC-55 synthesizers are reached through
 * process-wide bindings, which have to be in place before Create and are cleared on teardown. A
 * back end may borrow a ROM set that the session holds, so it is released before the session's
 * resources. Settings offered later are compared with those the session was created from.
 */
#include "port/music/midi_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "ostrel/platform/dialog.h"
#include "port/config/config.h"
#include "port/session/session_fixture.h"
#include "sonary/backends/adlib.h"
#include "sonary/backends/fluidsynth_backend.h"
#include "sonary/backends/fm4_backend.h"
#include "sonary/backends/mt32.h"
#include "sonary/backends/mt32_fake.h"
#include "sonary/backends/mt32_synth.h"
#include "sonary/backends/sc55.h"
#include "sonary/backends/sc55_fake.h"
#include "sonary/backends/gmidi_driver.h"
#include "support/installations.h"
#include "support/ostrel_fixture.h"
#include "support/soundfont_writer.h"
#include "support/temp_dir.h"

namespace {

using vantis_test::mt32::FakeMt32;

std::string MusicConfig(const std::string& arrangement, const std::string& backend,
                        const std::vector<std::pair<std::string, std::string>>& paths = {}) {
  // The paths become further keys under `music`, hence their two-space indent. Values are quoted
  // but not escaped, so they must hold no quotes or backslashes.
  std::string text = "version: 1\nmusic:\n  arrangement: \"" + arrangement + "\"\n  backend: \"" + backend + "\"\n";
  for (const auto& [key, value] : paths) text += "  " + key + ": \"" + value + "\"\n";
  return text;
}

// The kind of a back end, told by its operations: the open call of a fresh
// back end of each kind.
std::string KindOf(SonaryMidiBackend* backend) {
  if (!backend) return "none";
  struct Probe {
    const char* name;
    SonaryMidiBackend* (*create)();
  };
  // The file names are dummies: a probe is created, compared and released, but not opened.
  static const Probe kProbes[] = {
      {"adlib", [] { return sonary_midi_kestra_adlib_create(); }},
      {"fm4", [] { return sonary_fm4_opl3_kestra_backend_create(); }},
      {"mt32", [] { return sonary_midi_mt32_create("c", "p"); }},
      {"fluidsynth",
       [] {
         const SonaryFluidsynthCreateInfo info = {"x.sf2", nullptr, 0, 0};
         return sonary_fluidsynth_backend_create(&info);
       }},
  };
  for (const Probe& probe : kProbes) {
    SonaryMidiBackend* reference = probe.create();
    // Back ends of one kind share the same open function, so comparing the pointers identifies the
    // kind. One without a probe here, such as the SC-55, comes out as "other".
    const bool same = reference && reference->open == backend->open;
    if (reference) reference->release(reference);
    if (same) return probe.name;
  }
  return "other";
}

// Endings of the warning text. The first belongs to a failed MT-32, where the soundtrack itself
// changes to General MIDI; the second to a failed SC-55, where the soundtrack stays and only the
// synthesizer changes.
const char* kFm4Fallback = "\n\nThe 1994 General MIDI / OPL3 soundtrack will be used for this session.";
const char* kOpl3Fallback = "\n\nThe OPL3 MIDI backend will be used for this session.";

class MusicBackend : public vantis_test::GameHost {
 protected:
  // The back end goes before the resources it may borrow, and both go while the bindings still
  // lead to the fakes. g_fake points into this fixture and must not outlast it.
  void TearDown() override {
    if (backend_) backend_->release(backend_);
    KsMidiBackend_ReleaseResources();
    SnMt32Synth_Bind(nullptr);
    vantis_test::mt32::g_fake = nullptr;
    SnSc55Synth_Bind(nullptr);
    vantis_test::sc55::g_kit = nullptr;
    GameHost::TearDown();
  }
  void Create() {
    char message[1024];
    // The filler shows that Create writes the message even when it has nothing to report: success
    // has to leave it empty.
    std::snprintf(message, sizeof message, "(untouched)");
    backend_ = KsMidiBackend_Create(message, sizeof message);
    message_ = message;
  }
  // Loads `config` as the player's settings after setup, as the settings
  // overlay would: setup itself refuses a MIDI soundtrack without the 1994
  // installation, the running game may still be asked for one.
  void ChangeConfig(const std::string& config) {
    ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("user/config.yaml"), config));
    char message[1024] = "";
    ASSERT_EQ(KsConfig_Load(vfs_, message, sizeof message), 1) << message;
  }
  void UseFakeMt32() {
    // Call this before RunSetup and Create. The fake finds ROMs by the plain names used in the
    // settings, and partial.rom is there to be rejected.
    vantis_test::mt32::g_fake = &fake_;
    fake_.roms["control.rom"] = SN_MT32_ROM_CONTROL;
    fake_.roms["pcm.rom"] = SN_MT32_ROM_PCM;
    fake_.roms["partial.rom"] = SN_MT32_ROM_PARTIAL_PCM;
    SnMt32Synth_Bind(&vantis_test::mt32::kFakeOps);
  }

  SonaryMidiBackend* backend_ = nullptr;
  std::string message_;
  FakeMt32 fake_;
};

struct SelectionCase {
  const char* arrangement;
  const char* backend;
  // When false, setup runs with the recorded soundtrack and the case's settings are loaded
  // afterwards.
  bool with_ks94;
  std::vector<std::pair<std::string, std::string>> paths;
  const char* kind;            // the back end created
  uint32_t type;               // the music resources to load
  int uses_sonary;
  // Filled when the settings allow no back end at all. A fallback leaves it empty and reports
  // through `warning` instead.
  std::string message;
  std::string warning;  // the fallback box's text, empty when none
};

// Lets a failing case be named by its settings instead of a dump of the struct's bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) {
  *os << c.arrangement << "/" << c.backend << (c.with_ks94 ? "" : " without the 1994 installation");
}

class MusicBackendSelection : public MusicBackend, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(MusicBackendSelection, SettingsChooseTheBackEndOrSayWhyNot) {
  const SelectionCase& c = GetParam();
  if (c.with_ks94) {
    RunSetup(MusicConfig(c.arrangement, c.backend, c.paths), true);
  } else {
    RunSetup(MusicConfig("windows", "auto"), false);
    ChangeConfig(MusicConfig(c.arrangement, c.backend, c.paths));
  }
  // Capturing starts after setup, so the log holds what creating the back end wrote and not the
  // start-up lines.
  vantis_test::LogCapture log;
  Create();
  EXPECT_EQ(KindOf(backend_), c.kind);
  EXPECT_EQ(message_, c.message);
  EXPECT_EQ(KsMidiBackend_ResourceType(), c.type);
  EXPECT_EQ(KsMidiBackend_UsesSonary(), c.uses_sonary);
  // Cases without a fallback end here, once it is clear that no box was shown.
  if (c.warning.empty()) {
    EXPECT_TRUE(boxes_.boxes().empty());
    return;
  }
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  const auto& box = boxes_.boxes()[0];
  EXPECT_EQ(box.title, "MIDI Synthesizer Warning");
  EXPECT_EQ(box.text, c.warning);
  EXPECT_TRUE(box.flags & SDL_MESSAGEBOX_WARNING);
  ASSERT_EQ(box.buttons.size(), 1u);
  // The single button answers both Return and Escape, so either key dismisses the box.
  EXPECT_EQ(box.buttons[0].id, 0);
  EXPECT_EQ(box.buttons[0].text, "Continue");
  EXPECT_EQ(box.buttons[0].flags,
            (uint32_t)(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT));
  EXPECT_TRUE(log.Contains("ks.music: " + c.warning));
}

// Expected as the message of Create, without a box and without a fallback back end.
const std::string kNeeds1994 = "Select your Kestra (1994) game folder and restart Vantis to use this soundtrack.";

// A row gives the settings, whether the 1994 installation is there and the paths, then the
// expected kind, resource type, uses_sonary, message and warning. uses_sonary is 0 for the
// recorded soundtrack alone and stays 1 when a MIDI soundtrack gets no back end. A fallback from
// the MT-32 also changes the type: rlnd was asked for, but the GMID resources are the ones to
// load.
INSTANTIATE_TEST_SUITE_P(
    Cases, MusicBackendSelection,
    ::testing::Values(
        // The recorded soundtrack needs no back end, whatever the setting.
        SelectionCase{"windows", "fm4", true, {}, "none", KS_MUSIC_TYPE_GMID, 0, "", ""},
        SelectionCase{"windows", "mt32", false, {}, "none", KS_MUSIC_TYPE_GMID, 0, "", ""},
        // Pairs that cannot play, named as written.
        SelectionCase{"rlnd", "fm4", true, {}, "none", KS_MUSIC_TYPE_RLND, 1,
                      "Backend fm4 cannot render arrangement rlnd", ""},
        SelectionCase{"adlb", "sc55", true, {}, "none", KS_MUSIC_TYPE_ADLB, 1,
                      "Backend sc55 cannot render arrangement adlb", ""},
        SelectionCase{"gmid", "adlib", true, {}, "none", KS_MUSIC_TYPE_GMID, 1,
                      "Backend adlib cannot render arrangement gmid", ""},
        // Every MIDI soundtrack comes from the 1994 installation.
        SelectionCase{"gmid", "auto", false, {}, "none", KS_MUSIC_TYPE_GMID, 1, kNeeds1994, ""},
        SelectionCase{"adlb", "adlib", false, {}, "none", KS_MUSIC_TYPE_ADLB, 1, kNeeds1994, ""},
        // "auto" by arrangement, and the plain choices.
        SelectionCase{"adlb", "auto", true, {}, "adlib", KS_MUSIC_TYPE_ADLB, 1, "", ""},
        SelectionCase{"gmid", "auto", true, {}, "fm4", KS_MUSIC_TYPE_GMID, 1, "", ""},
        SelectionCase{"gmid", "fm4", true, {}, "fm4", KS_MUSIC_TYPE_GMID, 1, "", ""},
        // This build has no MT-32 synthesizer: the General MIDI soundtrack plays on FM4.
        SelectionCase{"rlnd", "auto", true, {{"mt32_control", "c.rom"}, {"mt32_pcm", "p.rom"}}, "fm4",
                      KS_MUSIC_TYPE_GMID, 1, "",
                      std::string("Could not inspect the MT-32 ROM files.") + kFm4Fallback},
        // SC-55 without ROMs falls back to FM4 with the General MIDI soundtrack kept.
        SelectionCase{"gmid", "sc55", true, {}, "fm4", KS_MUSIC_TYPE_GMID, 1, "",
                      std::string("SC-55 ROM directory is empty.") + kOpl3Fallback},
        SelectionCase{"gmid", "sc55", true, {{"sc55_rom_directory", "/roms/sc55"}}, "fm4", KS_MUSIC_TYPE_GMID, 1, "",
                      std::string("SC-55 emulation is not available in this build while detecting an SC-55 ROM set "
                                  "in '/roms/sc55'.") +
                          kOpl3Fallback}));

TEST_F(MusicBackend, RolandSoundtrackPlaysOnTheMt32WithAGoodRomPair) {
  UseFakeMt32();
  RunSetup(MusicConfig("rlnd", "mt32", {{"mt32_control", "control.rom"}, {"mt32_pcm", "pcm.rom"}}), true);
  Create();
  EXPECT_EQ(KindOf(backend_), "mt32");
  EXPECT_EQ(message_, "");
  EXPECT_EQ(KsMidiBackend_ResourceType(), KS_MUSIC_TYPE_RLND);
  EXPECT_TRUE(boxes_.boxes().empty());
  // Creating the back end opens the ROM pair once and closes it again, so a bad pair is found
  // before the music starts.
  EXPECT_EQ(fake_.opened, 1) << "the pair was tried in a synthesizer";
  EXPECT_EQ(fake_.closed, 1);
  // The back end is still alive here, yet all synthesizers made so far are freed: it holds none
  // until it is opened.
  EXPECT_EQ(fake_.freed, fake_.created);
}

TEST_F(MusicBackend, BadPcmRomWarnsAndPlaysTheGeneralMidiSoundtrackOnFm4) {
  UseFakeMt32();
  RunSetup(MusicConfig("rlnd", "mt32", {{"mt32_control", "control.rom"}, {"mt32_pcm", "partial.rom"}}), true);
  Create();
  EXPECT_EQ(KindOf(backend_), "fm4");
  EXPECT_EQ(message_, "");
  // The resource type follows the fallback and not the setting, as FM4 cannot render the rlnd
  // arrangement.
  EXPECT_EQ(KsMidiBackend_ResourceType(), KS_MUSIC_TYPE_GMID);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text,
            std::string("MT-32 PCM ROM is a partial ROM; select a complete image:\npartial.rom") + kFm4Fallback);
  // The partial image is turned down on inspection, before any synthesizer is opened with it.
  EXPECT_EQ(fake_.opened, 0);
  EXPECT_EQ(fake_.freed, fake_.created);
}

TEST_F(MusicBackend, AWarningThatCannotBeShownIsLoggedAndTheFallbackStillPlays) {
  RunSetup(MusicConfig("gmid", "sc55"), true);
  // A box that cannot be shown, as without a display; the hook is cleared
  // again at once, and no box follows in this test.
  Ostrel_SetButtonBoxHook([](const SDL_MessageBoxData*, int* pressed, void*) {
    *pressed = -1;
    return false;
  }, nullptr);
  vantis_test::LogCapture log;
  Create();
  Ostrel_SetButtonBoxHook(nullptr, nullptr);
  EXPECT_EQ(KindOf(backend_), "fm4");
  // The reason for the fallback reaches the log even though the player could not see the box, and
  // it does so only once.
  EXPECT_EQ(log.Count("ks.music: SC-55 ROM directory is empty."), 1);
  EXPECT_EQ(log.Count("ks.music: could not display the MIDI fallback warning"), 1);
}

// The General MIDI driver is bound into the SoundFont back end before it is
// created, so a note really sounds through FluidSynth.
TEST_F(MusicBackend, SoundFontBackEndOpensWithTheRealDriverAndSounds) {
  const std::vector<uint8_t> bytes = vantis_test::SoundFontBytes();
  const std::string path = dir_.Path("tone.sf2");
  ASSERT_TRUE(vantis_test::WriteHostFile(path, std::string(bytes.begin(), bytes.end())));
  // Clears any binding left in the process, so the sound below depends on Create binding the
  // driver itself.
  SnFluidsynth_BindDriver(nullptr);
  RunSetup(MusicConfig("gmid", "fluidsynth", {{"soundfont", path}}), true);
  Create();
  ASSERT_EQ(KindOf(backend_), "fluidsynth") << message_;
  ASSERT_EQ(backend_->open(backend_, 44100, nullptr, nullptr), 0);
  backend_->note_on(backend_, 0, 69, 127);
  // Interleaved stereo, hence two floats for each of the 4096 frames.
  std::vector<float> out(2 * 4096);
  backend_->render_float(backend_, out.data(), 4096);
  double energy = 0;
  for (float v : out) energy += (double)v * v;
  // Silence would add up to 0, so this sum of squares separates a sounding note from a back end
  // that merely opened.
  EXPECT_GT(energy, 1.0);
  backend_->close(backend_);
}

// The session holds the ROM set it found and lends it to the back end, whose
// emulator hears the real General MIDI driver's start-up.
TEST_F(MusicBackend, Sc55PlaysFromTheSessionsRomSetUntilItIsReleased) {
  // The kit lives in the test body alone, so the back end and the ROM set have to be released
  // before it ends. TearDown then finds nothing left to free.
  vantis_test::sc55::FakeKit kit;
  kit.folders["/roms/sc55"].resolving = {"mk1-v1.21"};
  kit.folders["/roms/sc55"].complete = {"mk1-v1.21"};
  vantis_test::sc55::g_kit = &kit;
  SnSc55Synth_Bind(&vantis_test::sc55::kFakeKit);
  // Unbound first, as in the FluidSynth test, so that Create has to supply the driver.
  SnSc55_BindGmDriver(nullptr);
  RunSetup(MusicConfig("gmid", "sc55", {{"sc55_rom_directory", "/roms/sc55"}}), true);
  vantis_test::LogCapture log;
  Create();
  ASSERT_NE(backend_, nullptr) << message_;
  EXPECT_EQ(KindOf(backend_), "other") << "neither FM4 nor any other fallback";
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_EQ(log.Count("ks.music: using Nuked SC-55 mk1-v1.21 MIDI backend from /roms/sc55"), 1);
  EXPECT_EQ(KsMidiBackend_ResourceType(), KS_MUSIC_TYPE_GMID);

  ASSERT_EQ(backend_->open(backend_, 44100, nullptr, nullptr), 0);
  ASSERT_NE(kit.last, nullptr);
  ASSERT_FALSE(kit.last->midi.empty());
  // The first MIDI message the emulator receives after opening must be the driver's start-up
  // bytes, unchanged and complete.
  EXPECT_EQ(kit.last->midi[0], std::vector<uint8_t>(g_gmidiRolandInit, g_gmidiRolandInit + sizeof g_gmidiRolandInit));
  backend_->release(backend_);
  // Keeps TearDown from releasing the same back end again.
  backend_ = nullptr;
  // Any other set made while detecting the ROMs is already freed; one remains, held by the
  // session.
  EXPECT_EQ(kit.sets_freed, kit.sets - 1) << "the session's set outlives its back end";
  KsMidiBackend_ReleaseResources();
  EXPECT_EQ(kit.sets_freed, kit.sets);
  KsMidiBackend_ReleaseResources();
  EXPECT_EQ(kit.sets_freed, kit.sets) << "released once";
}

TEST_F(MusicBackend, NoSettingsCreateNothingAndSayNothing) {
  // No setup has run, so there are no settings. Create still has to clear the caller's text.
  char message[64] = "(untouched)";
  EXPECT_EQ(KsMidiBackend_Create(message, sizeof message), nullptr);
  EXPECT_STREQ(message, "");
}

KsMusicSettings Music(const char* arrangement, const char* backend, const char* soundfont = "",
                      const char* sc55 = "", const char* control = "", const char* pcm = "") {
  // Names not given stay empty, and snprintf cuts a value that is too long for its field.
  KsMusicSettings m = {};
  std::snprintf(m.arrangement, sizeof m.arrangement, "%s", arrangement);
  std::snprintf(m.backend, sizeof m.backend, "%s", backend);
  std::snprintf(m.soundfont, sizeof m.soundfont, "%s", soundfont);
  std::snprintf(m.sc55_rom_directory, sizeof m.sc55_rom_directory, "%s", sc55);
  std::snprintf(m.mt32_control, sizeof m.mt32_control, "%s", control);
  std::snprintf(m.mt32_pcm, sizeof m.mt32_pcm, "%s", pcm);
  return m;
}

struct PendingCase {
  KsMusicSettings candidate;
  // 1 when the candidate would change the session that was created, 0 when it makes no difference
  // to it.
  int pending;
  const char* why;
};

// Each group is measured against the session the configuration created.
TEST_F(MusicBackend, SettingsPendingComparesOnlyWhatChangesTheSession) {
  struct Group {
    std::string config;
    std::vector<PendingCase> cases;
  };
  // The comparison resolves "auto" first and then looks only at the paths the chosen back end
  // reads: with fluidsynth a new SoundFont counts and new ROM paths do not. No synthesizer is
  // bound here, so the rlnd and sc55 sessions play on a fallback. Their own settings still compare
  // as unchanged, which means the request counts and not the fallback. With the recorded
  // soundtrack the back end name is ignored too.
  const std::vector<Group> groups = {
      {MusicConfig("gmid", "auto", {{"soundfont", "a.sf2"}, {"sc55_rom_directory", "/roms"}}),
       {{Music("gmid", "fm4"), 0, "auto resolves to fm4 for gmid"},
        {Music("gmid", "auto", "b.sf2", "/other"), 0, "paths of unused back ends"},
        {Music("gmid", "fluidsynth", "a.sf2"), 1, "another back end"},
        {Music("rlnd", "auto"), 1, "another arrangement"},
        {Music("windows", "auto"), 1, "the recorded soundtrack"}}},
      {MusicConfig("rlnd", "auto", {{"mt32_control", "c.rom"}, {"mt32_pcm", "p.rom"}}),
       {{Music("rlnd", "mt32", "", "", "c.rom", "p.rom"), 0, "auto resolves to mt32 for rlnd"},
        {Music("rlnd", "mt32", "", "", "c.rom", "other.rom"), 1, "another PCM ROM"},
        {Music("rlnd", "auto", "", "", "other.rom", "p.rom"), 1, "another control ROM"},
        {Music("rlnd", "auto", "x.sf2", "/x", "c.rom", "p.rom"), 0, "SoundFont and SC-55 folder unused"}}},
      {MusicConfig("gmid", "sc55", {{"sc55_rom_directory", "/roms"}, {"soundfont", "a.sf2"}}),
       {{Music("gmid", "sc55", "b.sf2", "/roms"), 0, "SoundFont unused"},
        {Music("gmid", "sc55", "a.sf2", "/other"), 1, "another ROM folder"}}},
      {MusicConfig("gmid", "fluidsynth", {{"soundfont", "a.sf2"}}),
       {{Music("gmid", "fluidsynth", "b.sf2"), 1, "another SoundFont"},
        {Music("gmid", "fluidsynth", "a.sf2", "/x", "c", "p"), 0, "ROM paths unused"}}},
      {MusicConfig("windows", "fm4"),
       {{Music("windows", "sc55", "b.sf2"), 0, "no back end either way"},
        {Music("gmid", "fm4"), 1, "a MIDI soundtrack"}}},
  };
  bool first = true;
  for (const Group& group : groups) {
    SCOPED_TRACE(group.config);
    // Setup runs once per host; later groups rewrite the user file and load again.
    if (first) {
      RunSetup(group.config, true);
      first = false;
    } else {
      ChangeConfig(group.config);
    }
    Create();
    // Only the settings recorded by Create matter to the comparisons, so the back end and its
    // resources are released first, in that order.
    if (backend_) backend_->release(backend_);
    backend_ = nullptr;
    KsMidiBackend_ReleaseResources();
    for (const PendingCase& c : group.cases) {
      EXPECT_EQ(KsMidiBackend_SettingsPending(&c.candidate), c.pending) << c.why;
    }
  }
}

}  // namespace
