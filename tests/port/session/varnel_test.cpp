#include "port/session/varnel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "port/config/config.h"
#include "port/config/profile.h"
#include "port/config/settings_fixture.h"
#include "port/input/input.h"
#include "port/input/system_cursor.h"
#include "port/legacy/ddraw_present.h"
#include "port/music/midi_backend.h"
#include "port/present/display.h"
#include "port/present/display_fixture.h"
#include "port/present/presentation.h"
#include "port/run/run.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "port/world/time.h"
#include "support/display_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/input_snapshots.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"
#include "support/vrf_writer.h"
#include "varnel/task.h"
#include "varnel/xbitmap.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xio.h"
#include "varnel/xres.h"
#include "varnel/xsurface.h"
#include "varnel/xvesa.h"

using namespace vantis_test;

namespace {

// What the host table reaches above the port (the 1998 display's mode
// switch, the front end's music and its streamed audio), registered through
// the services as the program registers its own; each call is written to
// `events`.
struct FakeServices {
  std::vector<std::string> events;

  void Event(const std::string& text) { events.push_back(text); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& e : events) n += e == text;
    return n;
  }
};

FakeServices* g_fake;

enum { kUp = 82, kLeftShift = 225 };

KsVarnelServices AllServices() {
  KsVarnelServices s = {};
  s.display_rebuild_for_mode = [](uint16_t mode) { g_fake->Event("rebuild " + std::to_string(mode)); };
  s.music_load = [](VarnelResFile*, const char* name) -> VarnelSound* {
    g_fake->Event(std::string("music load ") + name);
    return nullptr;
  };
  s.music_release = [](void*) { g_fake->Event("music release"); };
  // Playback never runs under the display's lock.
  s.audio_update_playback = [] { g_fake->Event("audio under " + std::to_string(g_surfaceLockCount) + " locks"); };
  return s;
}

// The colours of the display's palette entries as the player's screen shows
// them: red, green, blue bytes.
std::vector<uint8_t> DisplayColours(int first, int count) {
  std::vector<uint8_t> colours;
  for (int i = first; i < first + count; ++i) {
    const PALETTEENTRY& entry = g_directDrawPaletteEntries[i];
    colours.insert(colours.end(), {entry.peRed, entry.peGreen, entry.peBlue});
  }
  return colours;
}

// Storage over a user, a working and a resource folder and the three
// installations, the shipped settings with each test's overrides, the
// edition profiles from them, the emulated 1998 display, and the fake
// services.
class VarnelHostAdapter : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override {
    g_fake = &fake_;
    ASSERT_TRUE(OpenEmulatedDisplay(640, 480));
    ASSERT_TRUE(WriteHostFile(dir_.Path("res/config.yaml"), ReadSourceFile("resources/config.yaml")));
    ASSERT_TRUE(WriteHostFile(dir_.Path("res/ostrel/scene3d_defaults.yaml"),
                              ReadSourceFile("resources/ostrel/scene3d_defaults.yaml")));
    for (const char* name : {"user", "work", "ks93", "ks94", "ks98"}) ASSERT_TRUE(MakeHostDirectory(dir_.Path(name)));
    std::string res = dir_.Path("res"), user = dir_.Path("user"), work = dir_.Path("work");
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, res.c_str(), user.c_str(), work.c_str()};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    for (int edition = 0; edition < 3; ++edition) {
      std::string folder = dir_.Path(Folder(edition));
      OstrelVfsDesc install = {"Fernhollow", "Vantis", folder.c_str(), nullptr, nullptr, nullptr};
      installs_[edition] = OstrelVfs_Create(&install);
      ASSERT_NE(installs_[edition], nullptr);
      OstrelVfs_SetRootOptions(installs_[edition], 0, 1);
    }
    char message[1024] = "";
    ASSERT_EQ(KsConfig_Load(vfs_, message, sizeof message), 1) << message;
    KsStorage_Bind(vfs_);
    KsStorage_BindInstallations(installs_[KS_EDITION_93], installs_[KS_EDITION_94], installs_[KS_EDITION_98]);
    services_ = AllServices();
    KsVarnel_SetServices(&services_);
    xres_Destroy_Resource_Module();
    xres_Create_Resource_Module();
  }
  void TearDown() override {
    KsVarnel_Shutdown();
    KsInput_Reset();
    KsTime_Reset();
    KsPresentation_SetSceneExtent(640, 480);
    g_surfaceWidth = 640;
    g_surfaceHeight = 480;
    g_quitRequested = 0;
    xres_Destroy_Resource_Module();
    xcanvas_Destroy_Canvas_Module();
    xbitmap_Reset_Logical_Screen();
    xio_Reset_Module();
    KsVarnel_SetServices(nullptr);
    // Opening a mission library pins the requested mission's flight version;
    // a later test's flight must be free to pin its own.
    KsProfile_ReleaseMission();
    KsStorage_SetEditionSource(nullptr);
    KsStorage_Bind(nullptr);
    KsConfig_Shutdown();
    OstrelVfs_Destroy(vfs_);
    for (OstrelVfs* install : installs_) OstrelVfs_Destroy(install);
    CloseEmulatedDisplay();
    g_fake = nullptr;
  }
  // The player presses and releases Up in the menus: the bridge queues it.
  void PressUp() {
    script_.Next().Press(kUp).Release(kUp);
    KsInput_BeginFrame(script_.get(), 0, 0);
  }
  static std::string SceneExtent() {
    int32_t width = 0, height = 0;
    KsPresentation_SceneExtent(&width, &height);
    return std::to_string(width) + "x" + std::to_string(height);
  }
  static std::string Folder(int edition) {
    return edition == KS_EDITION_93 ? "ks93" : edition == KS_EDITION_94 ? "ks94" : "ks98";
  }
  // Settings overrides (YAML below version 1), then the profiles from them.
  void Use(const std::string& overrides) {
    ConfigDoc user = ParseYaml("version: 1\n" + overrides);
    ASSERT_TRUE(user);
    char message[1024] = "";
    ASSERT_EQ(KsConfig_UpdateUser(user.get(), 0, message, sizeof message), 1) << message;
    KsProfile_ReleaseMission();
    ASSERT_EQ(KsProfile_Init(message, sizeof message), 1) << message;
  }
  // Opens the session's music as the sound system does, which settles the
  // music type the framework's sounds are read as.
  void ChooseArrangement(const char* arrangement) {
    Use(std::string("music: {arrangement: ") + arrangement + "}\n");
    char message[256] = "";
    if (SonaryMidiBackend* backend = KsMidiBackend_Create(message, sizeof message)) backend->release(backend);
    KsMidiBackend_ReleaseResources();
  }
  void Put(const std::string& relative, const std::string& bytes) {
    ASSERT_TRUE(WriteHostFile(dir_.Path(relative), bytes));
  }
  // The same game files in every edition's folder, each saying whose it is.
  void PutGameFiles() {
    for (int edition = 0; edition < 3; ++edition) {
      std::string tag = Folder(edition);
      Put(tag + "/DATA/FRONT.XY", tag + " front");
      Put(tag + "/SOUND/CLICK.WAV", tag + " sound");
      Put(tag + "/Kestra Data/MISSION/M1.KSI", tag + " mission");
      Put(tag + "/Kestra Data/MISSION/B1.BRF", tag + " briefing");
      Put(tag + "/Kestra Data/RESOURCE/X.VRF", tag + " library");
      Put(tag + "/DATA/PLAIN.KSIX", tag + " plain");
    }
  }
  // Whole contents of a file the framework opens through the host, or "<null>".
  static std::string ReadThroughHost(unsigned area, const char* path, const char* mode) {
    void* file = varnel_host_file_open(area, path, mode);
    if (!file) return "<null>";
    std::string text;
    char buffer[64];
    size_t n;
    while ((n = varnel_host_file_read(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    EXPECT_EQ(varnel_host_file_close(file), 0);
    return text;
  }

  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  OstrelVfs* installs_[3] = {};
  FakeServices fake_;
  QuietInputRegistered input_;  // the input bridge's neighbours, quiet
  QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
  KsVarnelServices services_ = {};
  SnapshotScript script_;
};

}  // namespace

TEST_F(VarnelHostAdapter, FileOpeningRoutesAreasToRootsAndEditions) {
  Use("frontend: {version: ks94}\nflight: {version: ks93}\n");
  PutGameFiles();
  Put("user/SAVE.DAT", "user file");
  Put("work/TMP.DAT", "work file");
  ASSERT_EQ(KsVarnel_Init(), 1);
  struct Case {
    unsigned area;
    const char* path;
    const char* mode;
    const char* contents;
  } cases[] = {
      // Game data follows the active (DOS) front end's edition...
      {0, "DATA/FRONT.XY", "rb", "ks94 front"},
      {1, "DATA/FRONT.XY", "r", "ks94 front"},
      {0, "DATA/PLAIN.KSIX", "rb", "ks94 plain"},  // four characters: no mission rule
      // ...and is read-only.
      {0, "DATA/FRONT.XY", "wb", "<null>"},
      {1, "DATA/FRONT.XY", "rb+", "<null>"},
      {0, "DATA/FRONT.XY", "R", "<null>"},
      // Sounds come from the 1998 edition, missions and briefings from the
      // mission's content, whatever the front end.
      {0, "SOUND/click.WaV", "rb", "ks98 sound"},
      {0, "MISSION/M1.KSI", "rb", "ks93 mission"},
      {0, "mission/b1.brf", "rb", "ks93 briefing"},
      {0, "@mission/RESOURCE/X.VRF", "rb", "ks93 library"},
      // User and working folders; nothing above area 3.
      {2, "SAVE.DAT", "rb", "user file"},
      {3, "TMP.DAT", "rb", "work file"},
      {4, "SAVE.DAT", "rb", "<null>"},
      {7, "TMP.DAT", "rb", "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.area) + " " + c.path + " " + c.mode);
    EXPECT_EQ(ReadThroughHost(c.area, c.path, c.mode), c.contents);
  }
  EXPECT_EQ(varnel_host_file_open(0, "DATA/FRONT.XY", nullptr), nullptr);

  // Writing in area 2 creates the file in the user folder.
  void* out = varnel_host_file_open(2, "PILOTS/NEW.DAT", "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(varnel_host_file_write("abcdef", 1, 6, out), 6u);
  EXPECT_EQ(varnel_host_file_seek(out, 2, 0), 0);
  EXPECT_EQ(varnel_host_file_tell(out), 2);
  EXPECT_EQ(varnel_host_file_close(out), 0);
  std::string written;
  ASSERT_TRUE(ReadHostFile(dir_.Path("user/PILOTS/NEW.DAT"), &written));
  EXPECT_EQ(written, "abcdef");
  EXPECT_EQ(varnel_host_file_open(5, "NEW.DAT", "wb"), nullptr);

  // The 1998 front end reads its own installation.
  KsVarnel_Shutdown();
  Use("frontend: {version: ks98}\nflight: {version: ks94}\n");
  ASSERT_EQ(KsVarnel_Init(), 1);
  EXPECT_EQ(ReadThroughHost(0, "DATA/FRONT.XY", "rb"), "ks98 front");
  EXPECT_EQ(ReadThroughHost(0, "MISSION/M1.KSI", "rb"), "ks94 mission");
}

// A message names a framework file by the host path of the file the host
// reads, or for a missing one by where that edition keeps it.
TEST_F(VarnelHostAdapter, FileMessagesNameTheFileTheHostReads) {
  Use("frontend: {version: ks94}\nflight: {version: ks93}\n");
  PutGameFiles();
  Put("ks94/RESOURCE/OTHER.VRF", "x");
  ASSERT_EQ(KsVarnel_Init(), 1);
  struct Case {
    const char* path;
    std::string named;  // host path the message gives
  };
  const Case kCases[] = {
      {"DATA/front.xy", dir_.Path("ks94/DATA/FRONT.XY")},
      {"SOUND/click.WaV", dir_.Path("ks98/SOUND/CLICK.WAV")},
      {"MISSION/M1.KSI", dir_.Path("ks93/Kestra Data/MISSION/M1.KSI")},
      {"@mission/RESOURCE/x.vrf", dir_.Path("ks93/Kestra Data/RESOURCE/X.VRF")},
      {"DATA/NONE.XY", dir_.Path("ks94/DATA/NONE.XY")},
  };
  char out[1024];
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(std::string(KsVarnel_FilePath(c.path, out, sizeof out)), c.named);
    std::string bytes;
    const std::string read = ReadThroughHost(0, c.path, "rb");
    EXPECT_EQ(read, ReadHostFile(c.named, &bytes) ? bytes : "<null>");
    EXPECT_EQ(std::string(KsVarnel_LastFilePath(out, sizeof out)), c.named);
  }
  // After a library's search, the last path it tried.
  EXPECT_EQ(xres_Open_Resource(":resource\\NONE.VRF"), nullptr);
  EXPECT_EQ(std::string(KsVarnel_LastFilePath(out, sizeof out)), dir_.Path("ks94/RESOURCE/none.vrf"));
  // The framework's own message about a damaged library (a directory of 3
  // bytes) names it by its place in the installation, never by the game's
  // path.
  const char damaged[16] = {'R', 'M', 'A', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
  Put("ks94/RESOURCE/BAD.VRF", std::string(damaged, sizeof damaged));
  {
    vantis_test::LogCapture log;
    EXPECT_EQ(xres_Open_Resource(":resource\\BAD.VRF"), nullptr);
    std::string lines;
    for (const auto& line : log.lines()) lines += line.text + "\n";
    EXPECT_TRUE(log.Contains(dir_.Path("ks94/RESOURCE/BAD.VRF") + " is damaged")) << lines;
    EXPECT_FALSE(log.Contains("resource\\BAD.VRF"));
  }
  KsVarnel_Shutdown();
  Use("frontend: {version: ks98}\nflight: {version: ks94}\n");
  ASSERT_EQ(KsVarnel_Init(), 1);
  EXPECT_EQ(std::string(KsVarnel_FilePath("Kestra Data\\RESOURCE\\NONE.VRF", out, sizeof out)),
            dir_.Path("ks98/Kestra Data/RESOURCE/NONE.VRF"));
  EXPECT_EQ(std::string(KsVarnel_FilePath("mission/m1.ksi", out, sizeof out)),
            dir_.Path("ks94/Kestra Data/MISSION/M1.KSI"));
}

TEST_F(VarnelHostAdapter, DirectoriesListTheUserFolders) {
  Put("user/PILOTS/ALPHA.PLT", "123");
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("user/PILOTS/SUB")));
  ASSERT_EQ(KsVarnel_Init(), 1);
  void* directory = varnel_host_dir_open(2, "PILOTS");
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(varnel_host_dir_next(directory, nullptr), 0);
  std::vector<std::string> seen;
  VarnelDirEntry entry;
  std::memset(&entry, 0x55, sizeof entry);
  while (varnel_host_dir_next(directory, &entry))
    seen.push_back(std::string(entry.name) + (entry.is_directory ? "/" : " " + std::to_string(entry.size)));
  varnel_host_dir_close(directory);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"ALPHA.PLT 3", "SUB/"}));

  EXPECT_EQ(varnel_host_path_is_dir(2, "pilots/sub"), 1);
  EXPECT_EQ(varnel_host_path_is_dir(2, "PILOTS/ALPHA.PLT"), 0);
  EXPECT_EQ(varnel_host_path_is_dir(3, "PILOTS"), 0);
  EXPECT_EQ(varnel_host_path_is_dir(4, "PILOTS"), 0);
  EXPECT_EQ(varnel_host_dir_open(4, "PILOTS"), nullptr);
  // Game data is opened by name only.
  Put("ks98/PILOTS/BETA.PLT", "x");
  EXPECT_EQ(varnel_host_dir_open(0, "PILOTS"), nullptr);
  EXPECT_EQ(varnel_host_path_is_dir(1, "PILOTS"), 0);
}

TEST_F(VarnelHostAdapter, LogLevelsMapOntoTheHostLevels) {
  ASSERT_EQ(KsVarnel_Init(), 1);
  LogCapture log;
  for (int level : {0, 1, 2, 3, 4, 9, -1}) varnel_host_log(level, "level %d", level);
  struct Expected {
    int level;
    OstrelLogLevel host;
  } expected[] = {{0, OSTREL_LOG_TRACE},   {1, OSTREL_LOG_INFO},  {2, OSTREL_LOG_WARNING},
                  {3, OSTREL_LOG_ERROR},   {4, OSTREL_LOG_ERROR}, {9, OSTREL_LOG_ERROR},
                  {-1, OSTREL_LOG_ERROR}};
  ASSERT_EQ(log.lines().size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(log.lines()[i].text, "ks.varnel: level " + std::to_string(expected[i].level));
    EXPECT_EQ(log.lines()[i].priority, Ostrel_LogPriorityForLevel(expected[i].host));
  }
}

// The framework reads the player's keys, modifiers and pointer from the
// input bridge, its time from the host clock, and moves the pointer and
// shows the cursor through the presentation and the system cursor.
TEST_F(VarnelHostAdapter, InputClockAndCursorSlotsReachTheBridgeTheClockAndTheCursor) {
  ASSERT_EQ(KsVarnel_Init(), 1);
  KsPresentationHost presentation = vantis_test::QuietPresentationHost();
  KsPort_FillPresentationHost(&presentation);
  KsPresentation_SetHost(&presentation);
  // The player holds the left Shift and presses Up in the menus.
  script_.Next().Press(kLeftShift, OSTREL_MOD_SHIFT).Press(kUp, OSTREL_MOD_SHIFT);
  KsInput_BeginFrame(script_.get(), 0, 0);
  EXPECT_EQ(varnel_host_key_pending(), 0x4800);
  EXPECT_EQ(varnel_host_key_read(), 0);
  EXPECT_EQ(varnel_host_key_read(), 0x48);
  EXPECT_EQ(varnel_host_key_pending(), 0);
  EXPECT_EQ(varnel_host_modifier_keys(), KS_INPUT_LEFT_SHIFT);

  // The framework puts the pointer at a scene point (clamped to the scene)
  // and reads it back where the bridge keeps it.
  varnel_host_mouse_set_position(-2, 150);
  uint16_t buttons = 7;
  int16_t x = 0, y = 0;
  varnel_host_mouse_position(&buttons, &x, &y);
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 150);
  int16_t dx = 5, dy = 5;
  varnel_host_mouse_movement(&dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(varnel_host_joystick_count(), 0) << "no controller is connected";

  KsTime_AdvanceHostClock(123456789012);
  EXPECT_EQ(varnel_host_now_us(), 123456789012ull);
  varnel_host_mouse_show(0);
  EXPECT_EQ(KsSystemCursor_DisplayCount(), -1);
  varnel_host_mouse_show(1);
  EXPECT_EQ(KsSystemCursor_DisplayCount(), 0);
}

// Without a connected controller the bridge answers idle axes and no
// buttons; while the 1998 code suppresses polling, the axes read last and
// the buttons it keeps (here with a point of view bit beyond the
// framework's 16).
TEST_F(VarnelHostAdapter, JoystickReadFillsAsManyAxesAsAsked) {
  ASSERT_EQ(KsVarnel_Init(), 1);
  const int16_t idle = 32000;
  int16_t axes[8];
  uint16_t buttons = 9;
  std::fill(axes, axes + 8, (int16_t)0x7777);
  varnel_host_joystick_read(0, axes, 6, &buttons);
  EXPECT_EQ(std::vector<int16_t>(axes, axes + 7), (std::vector<int16_t>{idle, idle, idle, 0, 0, 0, 0x7777}));
  EXPECT_EQ(buttons, 0);

  KsInputServices legacy = vantis_test::QuietInputServices();
  legacy.joystick_polling_suppressed = [] { return 1; };
  legacy.legacy_joystick_buttons = []() -> uint32_t { return 0x10000003u; };
  KsInput_SetServices(&legacy);
  std::fill(axes, axes + 8, (int16_t)0x7777);
  varnel_host_joystick_read(1, axes, 2, &buttons);
  EXPECT_EQ(std::vector<int16_t>(axes, axes + 4), (std::vector<int16_t>{idle, idle, 0x7777, 0x7777}));
  EXPECT_EQ(buttons, 3);
  int32_t x = 0, y = 0, z = 0;
  EXPECT_EQ(varnel_host_joystick_read_ks(&x, &y, &z, -1), (void*)(uintptr_t)0x10000003u);
  EXPECT_EQ(x, idle);
  EXPECT_EQ(y, idle);
  EXPECT_EQ(z, idle);
}

TEST_F(VarnelHostAdapter, PaletteUploadsLoadTheRangeThatLiesInTheTable) {
  ASSERT_EQ(KsVarnel_Init(), 1);
  uint8_t colours[30];
  for (int i = 0; i < 30; ++i) colours[i] = (uint8_t)(i + 1);
  const std::vector<uint8_t> blank(256 * 3, 0xAA);
  auto clear = [] {
    for (PALETTEENTRY& entry : g_directDrawPaletteEntries) entry.peRed = entry.peGreen = entry.peBlue = 0xAA;
  };
  // The display's 6-bit colours, as the screen shows them.
  auto shown = [](const uint8_t* from, const uint8_t* to) {
    std::vector<uint8_t> out;
    for (const uint8_t* c = from; c < to; ++c) out.push_back((uint8_t)(*c << 2));
    return out;
  };
  clear();
  varnel_host_palette_set(colours, -4, 10);
  // Entries 0 to 5 take source colours 4 to 9; the rest stay.
  EXPECT_EQ(DisplayColours(0, 6), shown(colours + 12, colours + 30));
  EXPECT_EQ(DisplayColours(6, 250), std::vector<uint8_t>(250 * 3, 0xAA));
  clear();
  varnel_host_palette_set(colours, -10, 10);
  varnel_host_palette_set(colours, 3, 0);
  varnel_host_palette_set(colours, 3, -2);
  EXPECT_EQ(DisplayColours(0, 256), blank);
  varnel_host_palette_set(colours, 7, 3);
  EXPECT_EQ(DisplayColours(7, 3), shown(colours, colours + 9));
  EXPECT_EQ(DisplayColours(0, 7), std::vector<uint8_t>(7 * 3, 0xAA));
  EXPECT_EQ(DisplayColours(10, 246), std::vector<uint8_t>(246 * 3, 0xAA));
  // Nothing past the table's last entry reaches the display.
  clear();
  varnel_host_palette_set(colours, 250, 10);
  varnel_host_palette_set(colours, 256, 4);
  EXPECT_EQ(DisplayColours(250, 6), shown(colours, colours + 18));
  EXPECT_EQ(DisplayColours(0, 250), std::vector<uint8_t>(250 * 3, 0xAA));
}

TEST_F(VarnelHostAdapter, InitNeedsStorageAndEveryService) {
  KsStorage_Bind(nullptr);
  EXPECT_EQ(KsVarnel_Init(), 0);
  KsStorage_Bind(vfs_);
  KsStorage_BindInstallations(installs_[KS_EDITION_93], installs_[KS_EDITION_94], installs_[KS_EDITION_98]);
  std::vector<KsVarnelServices> missing(5, AllServices());
  missing[0].display_rebuild_for_mode = nullptr;
  missing[1].music_load = nullptr;
  missing[2].music_release = nullptr;
  missing[3].audio_update_playback = nullptr;
  missing[4] = {};
  for (size_t i = 0; i < missing.size(); ++i) {
    SCOPED_TRACE(i);
    KsVarnel_SetServices(&missing[i]);
    EXPECT_EQ(KsVarnel_Init(), 0);
    EXPECT_EQ(varnel_host_installed(), 0);
  }
  EXPECT_TRUE(fake_.events.empty());

  KsVarnel_SetServices(&services_);
  ASSERT_EQ(KsVarnel_Init(), 1);
  EXPECT_TRUE(varnel_host_has_music_loader());
  EXPECT_EQ(KsVarnel_SetServices(&services_), 0);  // not under an installed host
  KsVarnel_Shutdown();
  EXPECT_EQ(KsVarnel_SetServices(&services_), 1);
  ASSERT_EQ(KsVarnel_Init(), 1);
}

// Installing and removing the host empty the input bridge: a key pressed
// before either never reaches the framework.
TEST_F(VarnelHostAdapter, InitAndShutdownBracketTheHost) {
  PressUp();
  ASSERT_EQ(KsVarnel_Init(), 1);
  EXPECT_EQ(varnel_host_key_pending(), 0);
  PressUp();
  EXPECT_EQ(KsVarnel_Init(), 1);
  EXPECT_EQ(varnel_host_key_pending(), 0x4800) << "an installed host is not installed again";
  EXPECT_TRUE(varnel_host_installed());
  EXPECT_TRUE(xcursor_Is_External_Presentation());
  EXPECT_TRUE(varnel_host_has_platform_video());
  ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
  ASSERT_EQ(KsVarnel_OpenVideo(), 1);
  KsVarnel_Shutdown();
  EXPECT_FALSE(KsVarnel_IsInitialized());
  EXPECT_FALSE(KsVarnel_IsVideoOpen());
  EXPECT_FALSE(xsurface_Is_Surface_Module());
  EXPECT_FALSE(xvesa_Is_Vesa_Module());
  EXPECT_FALSE(varnel_host_installed());
  EXPECT_FALSE(xcursor_Is_External_Presentation());
  EXPECT_EQ(KsInput_KeyPending(), 0);
  PressUp();
  KsVarnel_Shutdown();
  EXPECT_EQ(KsInput_KeyPending(), 0x4800) << "a removed host is not removed again";
}

TEST_F(VarnelHostAdapter, InitRefusedWhileTheFrameworkVideoAlreadyExists) {
  // Video modules built without a host: the framework can no longer take
  // the presentation choices, so the host must not stay installed.
  ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
  ASSERT_EQ(xvesa_Create_Vesa_Module(VARNEL_MODE_VESA), 1);
  ASSERT_EQ(xsurface_Create_Surface_Module(), 1);
  EXPECT_EQ(KsVarnel_Init(), 0);
  EXPECT_FALSE(varnel_host_installed());
  EXPECT_FALSE(KsVarnel_IsInitialized());
  EXPECT_FALSE(xcursor_Is_External_Presentation());
  // Either refusal alone is enough: here only native VGA presentation is.
  xvesa_Destroy_VESA_Module();
  EXPECT_EQ(KsVarnel_Init(), 0);
  EXPECT_FALSE(varnel_host_installed());
  xsurface_Destroy_Surface_Module();
  EXPECT_EQ(KsVarnel_Init(), 1);
  EXPECT_TRUE(varnel_host_has_platform_video());
}

TEST_F(VarnelHostAdapter, OpenVideoBuildsThePlatformVideoInTheSceneMode) {
  EXPECT_EQ(KsVarnel_OpenVideo(), 0);  // no host yet
  ASSERT_EQ(KsVarnel_Init(), 1);
  // Without a drawing canvas the surface module cannot exist: the video
  // module goes again.
  EXPECT_EQ(KsVarnel_OpenVideo(), 0);
  EXPECT_FALSE(xvesa_Is_Vesa_Module());
  EXPECT_FALSE(KsVarnel_IsVideoOpen());

  ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
  SetEmulatedPictureSize(320, 200);  // the 1998 display's picture
  KsPresentation_SelectBaseSource(KS_BASE_DIRECTDRAW);
  fake_.events.clear();
  ASSERT_EQ(KsVarnel_OpenVideo(), 1);
  EXPECT_TRUE(varnel_port_Uses_Platform_Video());
  EXPECT_EQ(xbitmap_Get_Logical_Width(), 320);
  EXPECT_EQ(xsurface_Get_Surface_Set(), VARNEL_SURFACE_VGA);
  EXPECT_TRUE(xsurface_Uses_Native_Vga_Presentation());
  // The framework's 320x200 stays the scene extent; its frame becomes the
  // base of the picture, the mode is set through the display (always
  // 0x101) and bound under a lock that is given back.
  EXPECT_EQ(SceneExtent(), "320x200");
  EXPECT_EQ(KsPresentation_SelectedBaseSource(), KS_BASE_FRAMEWORK);
  EXPECT_EQ(fake_.events, std::vector<std::string>{"rebuild 257"});
  EXPECT_EQ(g_surfaceLockCount, 0);
  // The framework draws into the display's surface.
  KsDisplay_LockSurface();
  ASSERT_NE(g_surfacePixels, nullptr);
  EXPECT_EQ(xvesa_Get_Video_Buffer(), g_surfacePixels);
  KsDisplay_UnlockSurface();
  EXPECT_EQ(KsVarnel_OpenVideo(), 1);
  EXPECT_EQ(fake_.Count("rebuild 257"), 1);

  KsVarnel_CloseVideo();
  EXPECT_EQ(SceneExtent(), "640x480") << "the framework's canvas again";
  EXPECT_FALSE(xsurface_Is_Surface_Module());
  EXPECT_FALSE(xvesa_Is_Vesa_Module());
  KsVarnel_CloseVideo();

  ASSERT_EQ(KsVarnel_OpenVideo(), 1);
  EXPECT_EQ(xbitmap_Get_Logical_Width(), 640);
  EXPECT_EQ(xsurface_Get_Surface_Set(), VARNEL_SURFACE_SVGA);
}

TEST_F(VarnelHostAdapter, TheDosFrontEndAlwaysGetsTheLowResolutionViewport) {
  struct Case {
    const char* frontend;
    int active;
    int low;
    int width, height;
  } cases[] = {
      {"ks94", 1, 0, 320, 200}, {"ks94", 0, 0, 640, 480}, {"ks94", 0, 1, 320, 200},
      {"ks98", 1, 0, 640, 480}, {"ks98", 1, 1, 320, 200},
  };
  for (bool video : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.frontend) + " active " + std::to_string(c.active) + " low " +
                   std::to_string(c.low) + (video ? " with video" : ""));
      KsVarnel_Shutdown();
      Use(std::string("frontend: {version: ") + c.frontend + "}\n");
      ASSERT_EQ(KsVarnel_Init(), 1);
      if (video) {
        ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
        ASSERT_EQ(KsVarnel_OpenVideo(), 1);
      }
      // The front end runs as the player's game starts it.
      if (c.active) KsFrontend_Begin(6, 0);
      ASSERT_EQ(KsFrontend_IsActive(), c.active);
      KsPresentation_SetSceneExtent(100, 100);
      VarnelDisplay_SetLowResolutionMode(c.low);
      // The scene extent follows the framework's own notice of its new size.
      EXPECT_EQ(SceneExtent(), std::to_string(c.width) + "x" + std::to_string(c.height));
      EXPECT_EQ(xbitmap_Get_Logical_Width(), c.width);
      EXPECT_EQ(xbitmap_Get_Logical_Height(), c.height);
      if (video) {
        EXPECT_EQ(xsurface_Get_Surface_Set(), c.width == 320 ? VARNEL_SURFACE_VGA : VARNEL_SURFACE_SVGA);
      }
      VarnelRect limits;
      xio_Get_Mouse_Limits(&limits);
      EXPECT_EQ(limits.right, c.width);
      EXPECT_EQ(limits.bottom, c.height);
      varnel_task_clear_all();
      ASSERT_EQ(KsFrontend_IsActive(), 0);
    }
  }
}

TEST_F(VarnelHostAdapter, CanvasCopyClipsToTheBackBuffer) {
  ASSERT_EQ(KsVarnel_Init(), 1);
  EXPECT_EQ(VarnelDisplay_CopyCanvasToBackBuffer(), 0);  // no canvas
  ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) canvas[y * 640 + x] = (uint8_t)(x * 7 + y * 3);
  // The 320x200 display's back buffer: narrower and shorter than the canvas.
  CloseEmulatedDisplay();
  ASSERT_TRUE(OpenEmulatedDisplay(320, 200));
  // Fills the back buffer with 0xEE (`fill`), or counts its bytes that are
  // neither the canvas's within its width nor 0xEE beyond it; -1 when it
  // is not 320x200.
  auto back_buffer = [](bool fill) {
    int32_t width = 0, height = 0, pitch = 0;
    uint8_t* back = KsDisplay_LockBackBuffer(&width, &height, &pitch);
    if (!back) return -1;
    int wrong = width == 320 && height == 200 ? 0 : -1;
    for (int32_t y = 0; y < height && wrong >= 0; ++y)
      for (int32_t x = 0; x < pitch; ++x) {
        if (fill)
          back[y * pitch + x] = 0xEE;
        else
          wrong += back[y * pitch + x] != (x < width ? (uint8_t)(x * 7 + y * 3) : 0xEE);
      }
    KsDisplay_UnlockBackBuffer();
    return wrong;
  };
  ASSERT_EQ(back_buffer(true), 0);
  ASSERT_EQ(VarnelDisplay_CopyCanvasToBackBuffer(), 1);
  EXPECT_EQ(back_buffer(false), 0);

  ASSERT_EQ(back_buffer(true), 0);
  g_quitRequested = 1;
  EXPECT_EQ(VarnelDisplay_CopyCanvasToBackBuffer(), 0);
  EXPECT_GT(back_buffer(false), 0) << "nothing is copied once the game stops";
  g_quitRequested = 0;

  // The framework's copy and present slots do nothing while the VGA frame
  // is presented natively, and reach the screen otherwise.
  g_windowActive = 1;
  KsPresentation_SetSceneExtent(320, 200);
  ASSERT_EQ(KsVarnel_OpenVideo(), 1);
  ASSERT_EQ(back_buffer(true), 0);
  const uint64_t presented = OstrelDx5_GetClassicFlightFrameSerial();
  EXPECT_EQ(VarnelDisplay_CopyCanvasToBackBuffer(), 0);
  varnel_host_video_copy_to_present_surface();
  varnel_host_video_present();
  EXPECT_GT(back_buffer(false), 0) << "the VGA frame is not copied";
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), presented) << "nor presented";
  VarnelDisplay_SetLowResolutionMode(0);
  varnel_host_video_copy_to_present_surface();
  EXPECT_EQ(back_buffer(false), 0);
  varnel_host_video_present();
  EXPECT_EQ(OstrelDx5_GetClassicFlightFrameSerial(), presented + 1) << "the canvas is presented";
  EXPECT_EQ(DDShim_LastPresented(), g_flightBackBuffer);
  g_windowActive = 0;
}

TEST_F(VarnelHostAdapter, MissionLibrariesOpenByFileNameFromTheMissionContent) {
  auto library = [](const char* marker) {
    VrfWriter vrf;
    vrf.AddText("TEXT", marker, marker);
    std::vector<uint8_t> bytes = vrf.Build();
    return std::string(bytes.begin(), bytes.end());
  };
  Put("ks93/Kestra Data/RESOURCE/DMISSION.VRF", library("DMIS93"));
  Put("ks93/Kestra Data/RESOURCE/missions.vrf", library("MISS93"));
  Put("ks94/Kestra Data/RESOURCE/missions.vrf", library("MISS94"));
  std::string longest(43, 'L');  // ":@mission/RESOURCE/" and 43 characters: 62
  std::string too_long(44, 'T');
  Put("ks93/Kestra Data/RESOURCE/" + longest, library("LONGEST"));
  Put("ks93/Kestra Data/RESOURCE/" + too_long, library("TOOLONG"));
  // The marker the opened library holds, "<null>" when none opened.
  auto opened = [](const std::string& name) -> std::string {
    VarnelResFile* file = KsVarnel_OpenMissionResource(name.c_str());
    if (!file) return "<null>";
    std::string found = "?";
    for (const char* marker : {"DMIS93", "MISS93", "MISS94", "LONGEST", "TOOLONG"}) {
      if (xres_Is_File_In_Resource(file, VarnelResTypeOf("TEXT"), marker)) found = marker;
    }
    xres_Close_Resource(file);
    return found;
  };
  Use("flight: {version: ks93}\n");
  ASSERT_EQ(KsVarnel_Init(), 1);
  EXPECT_EQ(opened("C:\\KESTRA\\RESOURCE\\missions.vrf"), "DMIS93");
  EXPECT_EQ(opened("KestraCD/missions.vrf"), "DMIS93");
  EXPECT_EQ(opened("MISSIONS.VRF"), "MISS93");  // only the exact name is replaced
  EXPECT_EQ(opened(longest), "LONGEST");
  EXPECT_EQ(opened(too_long), "<null>");
  EXPECT_EQ(KsVarnel_OpenMissionResource(nullptr), nullptr);

  Use("flight: {version: ks94}\n");
  EXPECT_EQ(opened("D:/x/missions.vrf"), "MISS94");
}

TEST_F(VarnelHostAdapter, AudioPumpRunsOncePerFrameOutsideTheDisplayLock) {
  uint64_t saved = g_ostrel.input.frame_counter;
  ASSERT_EQ(KsVarnel_Init(), 1);
  fake_.events.clear();
  g_ostrel.input.frame_counter = 41;
  varnel_host_frontend_audio_pump();
  KsVarnel_ServiceAudio();
  varnel_host_frontend_audio_pump();
  EXPECT_EQ(fake_.events, std::vector<std::string>{"audio under 0 locks"});

  // Next frame, with the display locked twice: released around playback.
  g_ostrel.input.frame_counter = 42;
  KsDisplay_LockSurface();
  KsDisplay_LockSurface();
  fake_.events.clear();
  KsVarnel_ServiceAudio();
  EXPECT_EQ(fake_.events, std::vector<std::string>{"audio under 0 locks"});
  EXPECT_EQ(g_surfaceLockCount, 2);
  KsDisplay_UnlockSurface();
  KsDisplay_UnlockSurface();

  // Configuring a sound host forgets the last frame and fills the four slots.
  VarnelHost table = {};
  KsVarnel_ConfigureSoundHost(&table);
  EXPECT_TRUE(table.frontend_audio_pump && table.music_type && table.music_load && table.music_release);
  EXPECT_FALSE(table.file_open);
  // The music type is the one the session's arrangement chose.
  ChooseArrangement("adlb");
  EXPECT_EQ(table.music_type(nullptr), 0x41444C42u);  // ADLB
  ChooseArrangement("gmid");
  EXPECT_EQ(table.music_type(nullptr), 0x474D4944u);  // GMID
  fake_.events.clear();
  table.frontend_audio_pump(nullptr);
  table.frontend_audio_pump(nullptr);
  EXPECT_EQ(fake_.events, std::vector<std::string>{"audio under 0 locks"});
  g_ostrel.input.frame_counter = saved;
}
