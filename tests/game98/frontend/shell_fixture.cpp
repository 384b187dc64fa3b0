/*
 * Builds and takes down the world a front-end test runs in, and lets the test act on it and look
 * at the outcome. SetUp copies the fake host's table, replaces its file and directory entries with
 * forwarders that split by area, brings up the port, then makes the recording host the active one
 * and binds quiet links; TearDown undoes this and closes handles a test left open. The input
 * helpers write to the host's fields, move its clock on and run task frames, while the sound
 * recorder and the frame snapshot collect what a room puts out. The link callbacks carry no
 * object, so their state lives in statics that serve one test at a time.
 */
#include "shell_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <utility>

#include "game98/frontend/pilot_file.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/config/config.h"
#include "port/config/profile.h"
#include "port/input/input_capture.h"
#include "port/session/port.h"
#include "port/session/varnel.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "support/input_services_stand_in.h"
#include "support/installations.h"
#include "support/varnel_images.h"
#include "varnel/host.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xsurface.h"
#include "varnel/xtimer.h"
#include "varnel/xvesa.h"
#include "varnel/xview.h"
#include "game98/sound/quiet_shell_sound.h"
#include "support/flight_session_stand_in.h"

namespace vantis_test {

// Static because the shell links are captureless lambdas used as plain function pointers, which
// cannot reach a fixture object. SetUp resets both, so a test sees just its own calls.
int ShellHost::music_volume_applies_ = 0;
std::vector<int> ShellHost::dos_transitions_;

namespace {

// The user area (pilot files and their listing) goes to storage as in the program; every
// other area stays with the fake.
VarnelHost s_fakeTable;
// Handles that storage opened and that are still open. The read, seek and close calls get no area,
// so membership here is what tells a storage handle from one of the fake's.
std::set<void*> s_storageFiles, s_storageDirs;

// Area 2 is the one sent to storage. A failed open returns null and is not recorded, so the sets
// never hold a null handle.
void* FileOpen(void* context, unsigned int area, const char* path, const char* mode) {
  if (area != 2) return s_fakeTable.file_open(context, area, path, mode);
  void* file = KsStorage_OpenRoot(KS_STORAGE_USER, path, mode);
  if (file) s_storageFiles.insert(file);
  return file;
}
// Handles not in the set go to the saved table with the context untouched, because the fake needs
// it and storage does not. The write, seek and tell calls below split in the same way.
size_t FileRead(void* context, void* buffer, size_t size, size_t count, void* file) {
  if (!s_storageFiles.count(file)) return s_fakeTable.file_read(context, buffer, size, count, file);
  return KsFile_Read(buffer, size, count, static_cast<OstrelVfsFile*>(file));
}
size_t FileWrite(void* context, const void* buffer, size_t size, size_t count, void* file) {
  if (!s_storageFiles.count(file)) return s_fakeTable.file_write(context, buffer, size, count, file);
  return KsFile_Write(buffer, size, count, static_cast<OstrelVfsFile*>(file));
}
int FileSeek(void* context, void* file, int32_t offset, int origin) {
  if (!s_storageFiles.count(file)) return s_fakeTable.file_seek(context, file, offset, origin);
  return KsFile_Seek(static_cast<OstrelVfsFile*>(file), offset, origin);
}
int32_t FileTell(void* context, void* file) {
  if (!s_storageFiles.count(file)) return s_fakeTable.file_tell(context, file);
  return (int32_t)KsFile_Tell(static_cast<OstrelVfsFile*>(file));
}
// The erase both decides whose handle it is and forgets it, so TearDown will not close the file a
// second time. It has to happen at close: the address may be reused later by a handle of the fake.
int FileClose(void* context, void* file) {
  if (!s_storageFiles.erase(file)) return s_fakeTable.file_close(context, file);
  return KsFile_Close(static_cast<OstrelVfsFile*>(file));
}

void* DirOpen(void* context, unsigned int area, const char* path) {
  if (area != 2) return s_fakeTable.dir_open(context, area, path);
  void* directory = KsStorage_OpenDirectory(KS_STORAGE_USER, path);
  if (directory) s_storageDirs.insert(directory);
  return directory;
}
// Returns 1 with an entry filled in, and 0 both at the end of the listing and for a null entry. A
// name longer than the entry's field is cut and still terminated.
int DirNext(void* context, void* directory, VarnelDirEntry* entry) {
  if (!s_storageDirs.count(directory)) return s_fakeTable.dir_next(context, directory, entry);
  KsDirectoryEntry found;
  if (!entry || !KsStorage_NextEntry(static_cast<KsDirectory*>(directory), &found)) return 0;
  std::snprintf(entry->name, sizeof entry->name, "%s", found.name);
  entry->is_directory = found.is_directory;
  entry->size = found.size;
  return 1;
}
void DirClose(void* context, void* directory) {
  if (!s_storageDirs.erase(directory)) return s_fakeTable.dir_close(context, directory);
  KsStorage_CloseDirectory(static_cast<KsDirectory*>(directory));
}

}  // namespace

namespace {

// Belongs to the test that passed it in; null means nothing is recorded.
std::vector<std::string>* s_soundCalls;
// Only its address is used, as a non-null instance pointer. Its value is never read.
int s_instanceMark;
std::set<std::string> s_playingVoices;  // voices started and not yet stopped

// Reads at most eight characters, so a name that fills all eight without a terminator is still
// read correctly.
std::string Named(VarnelSound* s) { return s ? std::string(s->name, strnlen(s->name, 8)) : "-"; }
// Gives 0 so that a link can record its call and return a result in one expression.
int Note(const std::string& call) {
  if (s_soundCalls) s_soundCalls->push_back(call);
  return 0;
}
// Puts a space before each value, so {3, 1} becomes " 3 1" and a part call for a sound SONG reads
// "part SONG 3 1".
std::string Values(std::initializer_list<int32_t> values) {
  std::string text;
  for (int32_t v : values) text += " " + std::to_string(v);
  return text;
}

}  // namespace

// Keeps the pointer and not a copy, so the vector must live until this is called again with null.
// Either call also forgets the voices still playing, so none carries over from an earlier
// recording.
void RecordShellSoundCalls(std::vector<std::string>* calls) {
  s_soundCalls = calls;
  s_playingVoices.clear();
  if (!calls) {
    const KsShellSoundLinks quiet = vantis_test::QuietShellSound();
    soundext_Bind(&quiet);
    return;
  }
  g_shellPreferences.sfx_enabled = 1;
  KsShellSoundLinks l = vantis_test::QuietShellSound();
  // From here on the quiet table's entries are overridden one by one. Links that answer without
  // calling Note, such as start_sfx and jump_midi, leave no trace in the list, so a test cannot
  // check for them there.
  l.instance = [] { return reinterpret_cast<SonaryInstance*>(&s_instanceMark); };
  l.start_sound = [](VarnelSound* s) { return Note("start " + Named(s)); };
  l.start_sfx = [](VarnelSound*) { return 0; };
  l.start_voice = [](VarnelSound* s) {
    s_playingVoices.insert(Named(s));
    return Note("voice " + Named(s));
  };
  // The comma expression records the call first and then returns the sound itself. The voice is
  // dropped from the playing set even when the sound was begun as something other than a voice,
  // which does no harm.
  l.stop_sound = [](VarnelSound* s) {
    s_playingVoices.erase(Named(s));
    return Note("stop " + Named(s)), s;
  };
  // The playing set holds a name once, so this is 0 or 1 however often the voice was started.
  l.count_instances = [](VarnelSound* s) { return (int)s_playingVoices.count(Named(s)); };
  l.get_music_param = [](VarnelSound*, int16_t) { return 0; };
  l.set_trigger_context = [](VarnelSound* s, int16_t id) { Note("context " + Named(s) + Values({id})); };
  l.clear_triggers = [] { return Note("clear"); };
  l.jump_midi = [](VarnelSound*, int32_t, int32_t, int32_t) { return 0; };
  l.scan_midi = [](VarnelSound*, int32_t, int32_t, int32_t) { return 0; };
  l.set_part_enabled = [](VarnelSound* s, int32_t part, int32_t on) {
    return Note("part " + Named(s) + Values({part, on}));
  };
  l.set_hook = [](VarnelSound* s, int32_t a, int32_t b, int32_t c) { return Note("hook " + Named(s) + Values({a, b, c})); };
  l.fade_volume = [](VarnelSound* s, int32_t target, int32_t time) {
    return Note("fade " + Named(s) + Values({target, time}));
  };
  l.share_parts = [](VarnelSound* s, VarnelSound*) { return s; };
  // The type comes before the sound's name here, unlike in the other records, and the last
  // argument is left out: type 2 on SONG with 5 and 6 reads "queue 2 SONG 5 6".
  l.queue_trigger_command = [](int32_t type, VarnelSound* s, int32_t a, int32_t b, int32_t) {
    return Note("queue" + Values({type}) + " " + Named(s) + Values({a, b}));
  };
  l.action = [](int32_t, VarnelSound*, int32_t, int32_t) { return 0; };
  l.pause = [] {};
  l.resume = [] {};
  l.stop_all = [] {};
  soundext_Bind(&l);
}

// Names are stored as cut by Named, so a name of more than eight characters would match nothing
// here.
void EndShellVoice(const std::string& name) { s_playingVoices.erase(name); }

// A name with no sound loaded is skipped for the freeing, but its voice is still ended.
void FreeShellMusic(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (VarnelSound* left = xsound_Find_Gmid(name)) {
      xsound_Clear_Sound_Keep(left);
      xsound_Free_Sound(left);
    }
    EndShellVoice(name);
  }
}

// Compares the whole text, values included: "fade SONG" does not match a recorded "fade SONG 0
// 60".
bool ShellSoundCalled(const std::vector<std::string>& calls, const char* call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

void ShellHost::SetUp() {
  // The input bridge's neighbours, quiet.
  const KsInputServices input = vantis_test::QuietInputServices();
  KsInput_SetServices(&input);
  // Taken before the test can change the live preferences; TearDown writes this copy back.
  saved_live_preferences_ = g_shellPreferences;
  const KsPreferencesHooks preferences = vantis_test::QuietPreferences();
  KsPreferences_SetHooks(&preferences);
  ASSERT_TRUE(folders_.ok());
  // The copy must be taken before the entries below are replaced. Taken afterwards, it would hold
  // the forwarders themselves, and a call for another area would forward to itself without end.
  s_fakeTable = *host_.Table();
  VarnelHost& table = host_.MutableTable();
  table.file_open = FileOpen;
  table.file_read = FileRead;
  table.file_write = FileWrite;
  table.file_seek = FileSeek;
  table.file_tell = FileTell;
  table.file_close = FileClose;
  table.dir_open = DirOpen;
  table.dir_next = DirNext;
  table.dir_close = DirClose;
  // No platform video: each time the front end opens the framework's video
  // it is the software one, whose frames the tests read.
  table.video_lock = nullptr;
  table.video_unlock = nullptr;
  varnel_task_clear_all();
  xerror_Reset_Module();
  xtimer_Reset_Module();
  xres_Destroy_Resource_Module();
  // The framework's video opens through the port as in the program: the
  // port's host comes up (its services above the port quiet), then the
  // recording host takes its place for files, input and display, with the
  // software video and the framework's own cursor the tests read.
  static const KsVarnelServices kQuietServices = {[](uint16_t) {},
                                                  [](VarnelResFile*, const char*) -> VarnelSound* { return nullptr; },
                                                  [](void*) {}, [] {}};
  ASSERT_EQ(KsVarnel_SetServices(&kQuietServices), 1);
  ASSERT_EQ(KsVarnel_Init(), 1);
  // These three follow KsVarnel_Init because that call makes the port's own choices, and they come
  // before the recording host takes over.
  varnel_port_Set_Native_Vga_Presentation(0);
  varnel_port_Set_Initial_Video_Backend(VARNEL_BACKEND_SOFTWARE);  // taken back from the port's choice
  xcursor_port_Set_External_Presentation(0);
  ASSERT_EQ(varnel_set_host(host_.Table()), 1);
  music_volume_applies_ = 0;
  dos_transitions_.clear();
  static const KsShellLinks kShell = {[] { ++music_volume_applies_; },
                                      [](int scene, int) {
                                        dos_transitions_.push_back(scene);
                                        return scene;
                                      }};
  shellext_Bind(&kShell);
  // The game sound layer without a music-system instance, as the program's
  // front end runs with the music off; a test that watches the calls
  // records them over it (RecordShellSoundCalls).
  const KsShellSoundLinks quietSound = vantis_test::QuietShellSound();
  soundext_Bind(&quietSound);
  shell_ = {};
  shell_.last_scene = 1;
  g_shellContext = &shell_;
  g_quitRequested = 0;
  PilotFile_Reset();  // no screen's pilot copy outlives its test's folder
}

// Runs even when an assertion in SetUp failed, so it also has to cope with a world that was only
// partly built.
void ShellHost::TearDown() {
  g_shellPreferences = saved_live_preferences_;
  KsPreferences_SetHooks(nullptr);
  varnel_task_clear_all();
  g_shellContext = nullptr;
  KsVarnel_Shutdown();
  KsVarnel_SetServices(nullptr);
  shellext_Bind(nullptr);
  soundext_Bind(nullptr);
  xres_Destroy_Resource_Module();
  xerror_Reset_Module();
  varnel_clear_host();
  // Closes just what the test left open, since FileClose and DirClose remove their handles.
  // Clearing the sets keeps a stale address from being taken for a storage handle in the next
  // test.
  for (void* file : s_storageFiles) KsFile_Close(static_cast<OstrelVfsFile*>(file));
  s_storageFiles.clear();
  for (void* directory : s_storageDirs) KsStorage_CloseDirectory(static_cast<KsDirectory*>(directory));
  s_storageDirs.clear();
  KsConfig_Shutdown();
  // Needed after UseDosFrontend. It comes after KsConfig_Shutdown so that the profile is worked
  // out again without the test's configuration, which asked for the DOS front end.
  if (KsProfile_DosFrontend()) {
    char message[256];
    KsProfile_Init(message, sizeof message);
  }
  g_contentAvailabilityInitialized = 0;
  // These globals outlive the fixture, so the first three tours and the first three ships are
  // switched on again and the rest off.
  const uint16_t tours[8] = {1, 1, 1, 0, 0, 0, 0, 0}, ships[6] = {1, 1, 1, 0, 0, 0};
  std::copy(tours, tours + 8, g_availableTours);
  std::copy(ships, ships + 6, g_availableShips);
  g_quitRequested = 0;
  // A request for the options captures the input for the overlay.
  KsPort_ConsumeSettingsRequest();
  KsInputCapture_Reset();
  ResetOstrelState();
  KsInput_SetServices(nullptr);
}

void ShellHost::PutLibrary(const std::vector<std::string>& omit) {
  std::string bytes = ShellLibraryVrf(omit);
  host_.PutFile(0, "Kestra Data/RESOURCE/kestra.vrf", std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void ShellHost::PutSceneLibrary(const std::string& name, const VrfWriter& vrf) {
  host_.PutFile(0, "Kestra Data/RESOURCE/" + name, vrf.Build());
}

void ShellHost::PutSceneLibrary(const std::string& name) {
  const std::string bytes = PlaceholderVrf();
  host_.PutFile(0, "Kestra Data/RESOURCE/" + name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The configuration is loaded before the profile is set up from it. A failed assertion leaves only
// this helper, so the calling test goes on unless it checks for fatal failures itself.
void ShellHost::UseDosFrontend() {
  config_.WriteUser("version: 1\nfrontend:\n  version: \"ks94\"\n");
  char message[1024] = "";
  ASSERT_EQ(KsConfig_Load(config_.vfs(), message, sizeof message), 1) << message;
  ASSERT_EQ(KsProfile_Init(message, sizeof message), 1) << message;
  ASSERT_TRUE(KsProfile_DosFrontend());
}

void AddTwoFrameButtons(vantis_test::VrfWriter& vrf, vantis_test::FilmBuilder& film,
                        std::initializer_list<const char*> names, const vantis_test::FilmScript* script) {
  std::vector<std::vector<uint8_t>> frames;
  // Frame 0 is "11" and frame 1 is "22", so a test can tell from the pixels which frame is drawn.
  for (int f = 0; f < 2; ++f) frames.push_back(vantis_test::DeltFromPicture(0, 0, {std::string(2, (char)('1' + f))}));
  vantis_test::FilmScript shown;
  shown.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1}).End();
  for (const char* name : names) {
    vrf.Add("ANIM", name, vantis_test::BuildAnim(frames));
    film.Object("ANIM", name, 3, script ? *script : shown);
  }
}

void ShellHost::Press(int key) {
  host_.keys.push_back(key);
  xio_Poll_Input();
}

// The host takes mouse movement and not a position, so the distance from the live position is
// sent: from 320 to 100 is -220. If the pointer has not landed after three frames the result is -1
// and Enter is never pressed. Both later loops stop after ten frames, so a room that does not
// react fails the test and does not hang it. The exit code is read before the tasks unwind, so
// nothing they do on the way out can change the result.
int ShellHost::EnterAt(int16_t x, int16_t y, int depth) {
  auto frame = [this] {
    host_.now_us += 100000;
    varnel_task_run_frame();
  };
  int16_t live_x = 0, live_y = 0;
  xio_Get_Live_Mouse_Position(&live_x, &live_y);
  host_.mouse_dx = (int16_t)(x - live_x);
  host_.mouse_dy = (int16_t)(y - live_y);
  for (int i = 0; i < 3; ++i) frame();
  if (xio_Mouse_X() != x || xio_Mouse_Y() != y) return -1;
  Press(13);
  for (int i = 0; i < 10 && xerror_Get_Varnel_Exit() == -1; ++i) frame();
  const int exit = xerror_Get_Varnel_Exit();
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) frame();
  return exit;
}

void ShellHost::PointAt(int16_t x, int16_t y) {
  int16_t live_x = 0, live_y = 0;
  xio_Get_Live_Mouse_Position(&live_x, &live_y);
  host_.mouse_dx = (int16_t)(x - live_x);
  host_.mouse_dy = (int16_t)(y - live_y);
  // Four steps of view time, not four host frames. A host frame may pass without the view time
  // moving, so each step runs up to ten of them until it does; a stopped view therefore ends after
  // 40.
  for (int f = 0; f < 4; ++f) {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
}

void ShellHost::PressAt(int16_t x, int16_t y, const char* anim, int* held, int* after) {
  auto frame = [this] {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  };
  // Looks the actor up anew at each call, since frames run between the two readings and the actor
  // may have gone by then.
  auto state = [anim] {
    const VarnelActor* actor = xactor_Find_Actor(VARNEL_ACTOR_ANIM, anim);
    return actor ? actor->state : -1;
  };
  int16_t live_x = 0, live_y = 0;
  xio_Get_Live_Mouse_Position(&live_x, &live_y);
  host_.mouse_dx = (int16_t)(x - live_x);
  host_.mouse_dy = (int16_t)(y - live_y);
  for (int i = 0; i < 3; ++i) frame();
  // The button stays down while three view steps run and `held` is read, and only then is it let
  // go. Reading after the release would show the frame that belongs in `after`.
  host_.mouse_buttons = 1;
  for (int i = 0; i < 3; ++i) frame();
  *held = state();
  host_.mouse_buttons = 0;
  for (int i = 0; i < 3; ++i) frame();
  *after = state();
}

namespace {
VarnelViewUpdateFunction s_watchedUpdate;
std::vector<uint8_t> s_presented;
// Copies row by row because the canvas may be wider than 640, in which case its rows do not lie
// end to end as they do in the copy. With no canvas the copy stays all zero. The room's own update
// is called last, so it still runs as if nothing were watching.
void SnapshotThenUpdate(int32_t view_time) {
  const uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  const int pitch = xcanvas_Get_Draw_Width();
  s_presented.assign((size_t)640 * 480, 0);
  if (canvas)
    for (int y = 0; y < 480; ++y) std::memcpy(&s_presented[(size_t)y * 640], canvas + (size_t)y * pitch, 640);
  if (s_watchedUpdate) s_watchedUpdate(view_time);
}
}  // namespace

// Must not be called again while the snapshot is installed: it would save the snapshot function as
// the room's update, which would then call itself without end.
void ShellHost::WatchPresentedFrames() {
  s_watchedUpdate = xview_Get_View_Update_Function();
  s_presented.assign((size_t)640 * 480, 0);
  xview_Set_View_Update_Function(SnapshotThenUpdate);
}

// Gives 0 outside the picture and before anything is watched. Pixel (10, 2) is at 2 * 640 + 10 =
// 1290.
uint8_t ShellHost::Presented(int x, int y) const {
  return x >= 0 && x < 640 && y >= 0 && y < 480 && !s_presented.empty() ? s_presented[(size_t)y * 640 + x] : 0;
}

// The right and bottom edges are not counted, so 10, 10, 12, 13 covers six pixels. Parts outside
// the picture read as 0 and count as different when the background is another value.
int ShellHost::PresentedCount(int left, int top, int right, int bottom, uint8_t background) const {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += Presented(x, y) != background;
  return n;
}

// The steps build on each other: each key starts from the focus the one before left, so their
// order matters. The pointer may land anywhere in the hot area, left and top included, right and
// bottom not, but after four more frames it must be at exactly the same point. The checks do not
// stop the test, so one wrong step can make later ones fail too.
void ShellHost::ExpectArrowSteps(const std::vector<ArrowStep>& steps, const std::function<void()>& frame,
                                 const int16_t* focus) {
  for (const ArrowStep& step : steps) {
    SCOPED_TRACE(step.control);
    Press(step.key);
    frame();
    frame();  // the pointer placed in one frame shows in the next
    const int x = xio_Mouse_X(), y = xio_Mouse_Y();
    EXPECT_TRUE(x >= step.left && x < step.right && y >= step.top && y < step.bottom)
        << "the pointer is at " << x << ", " << y;
    if (focus) {
      EXPECT_EQ(*focus, step.focus);
    }
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(std::make_pair((int)xio_Mouse_X(), (int)xio_Mouse_Y()), std::make_pair(x, y))
        << "the key went on moving the focus";
    if (focus) {
      EXPECT_EQ(*focus, step.focus);
    }
  }
}

// Both states go through the fast poll and then the normal one, so the press is taken in before
// the release replaces it. No task frame runs in between, unlike in PressAt; the caller runs
// frames afterwards for the room to react.
void ShellHost::Click(uint16_t buttons) {
  host_.mouse_buttons = buttons;
  xio_Poll_Fast_Input();
  xio_Poll_Input();
  host_.mouse_buttons = 0;
  xio_Poll_Fast_Input();
  xio_Poll_Input();
}

}  // namespace vantis_test
