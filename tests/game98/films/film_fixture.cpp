/*
 * Fixture code that plays the shell's films in a test with no real sound: each sound call that
 * reaches the replaced links is written down as a line of text, which tests compare with the calls
 * they expect. SetUp binds those links before it opens the shell, and TearDown takes things down
 * the other way round. In between, a test puts a library of built films in place, opens a scene
 * and steps its tasks frame by frame. The end of a film is seen from the task stack, which falls
 * back to the depth noted just before the scene's entry ran. The record, the music readings and
 * the instance count are static, so they outlast a single test and have to be reset.
 */
#include "film_fixture.h"

#include <cstring>

#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "port/session/varnel.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "support/installations.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "varnel/host.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "game98/sound/quiet_shell_sound.h"

namespace vantis_test {

// Static because the link lambdas capture nothing and so have no fixture object to write to.
std::vector<std::string> FilmHost::calls_;
int32_t FilmHost::music_tick_ = 0;
int32_t FilmHost::music_position_ = 0;
// The answer to every instance count, whichever sound is asked about; a test that changes it gets
// 1 back in TearDown.
int32_t FilmHost::instances_ = 1;

std::vector<std::string>& FilmHostCalls() { return FilmHost::calls_; }

namespace {

// The name is cut at 8 characters because a full-length one need not end in a zero byte; a null
// sound is written as "-".
std::string Named(const char* what, VarnelSound* sound) {
  return std::string(what) + " " + (sound ? std::string(sound->name, strnlen(sound->name, 8)) : "-");
}

// A silent music system of its own for the calls the sound layer makes on
// it directly (volume, priority); the links below stand for the rest.
SonaryInstance* g_filmMusic = nullptr;

// Starts from the quiet links and replaces the ones worth recording. Most lambdas use the comma
// operator to add their line and still return 0. Arguments left unnamed here do not show in the
// record.
KsShellSoundLinks RecordingLinks() {
  KsShellSoundLinks l = vantis_test::QuietShellSound();
  l.instance = [] { return g_filmMusic; };
  l.start_sound = [](VarnelSound* s) { return FilmHostCalls().push_back(Named("start", s)), 0; };
  l.start_sfx = [](VarnelSound* s) { return FilmHostCalls().push_back(Named("sfx", s)), 0; };
  l.start_voice = [](VarnelSound* s) { return FilmHostCalls().push_back(Named("voice", s)), 0; };
  l.count_instances = [](VarnelSound*) { return FilmHost::instances_; };
  l.scan_midi = [](VarnelSound* s, int32_t, int32_t position, int32_t tick) {
    return FilmHostCalls().push_back(Named("scan", s) + " " + std::to_string(position) + " " + std::to_string(tick)), 0;
  };
  l.set_hook = [](VarnelSound* s, int32_t, int32_t value, int32_t) {
    return FilmHostCalls().push_back(Named("hook", s) + " " + std::to_string(value)), 0;
  };
  l.fade_volume = [](VarnelSound* s, int32_t target, int32_t time) {
    return FilmHostCalls().push_back(Named("fade", s) + " " + std::to_string(target) + " " + std::to_string(time)), 0;
  };
  l.stop_all = [] { FilmHostCalls().push_back("stop all"); };
  // Unlike its neighbours this one returns the sound it was given, not 0.
  l.stop_sound = [](VarnelSound* s) { return FilmHostCalls().push_back(Named("stop", s)), s; };
  l.pause = [] { FilmHostCalls().push_back("pause"); };
  l.resume = [] { FilmHostCalls().push_back("resume"); };
  l.clear_triggers = [] { return FilmHostCalls().push_back("clear triggers"), 0; };
  l.set_trigger_context = [](VarnelSound* s, int16_t id) {
    FilmHostCalls().push_back(Named("context", s) + " " + std::to_string(id));
  };
  // Type -1 is recorded as "queue end" without its other arguments. Elsewhere substr(1) drops the
  // space that Named puts after its empty label, so type 8 with runs2 gives "queue 8 runs2 0 0"
  // with single spaces.
  l.queue_trigger_command = [](int32_t type, VarnelSound* s, int32_t a, int32_t b, int32_t) {
    if (type == -1) return FilmHostCalls().push_back("queue end"), 0;
    return FilmHostCalls().push_back("queue " + std::to_string(type) + " " + Named("", s).substr(1) + " " +
                                     std::to_string(a) + " " + std::to_string(b)),
           0;
  };
  l.jump_midi = [](VarnelSound* s, int32_t track, int32_t position, int32_t tick) {
    return FilmHostCalls().push_back(Named("jump", s) + " " + std::to_string(track) + " " + std::to_string(position) +
                                     " " + std::to_string(tick)),
           0;
  };
  // A piece's current tick (parameter 8) reads as FilmHost::music_tick_,
  // its position (7) as FilmHost::music_position_.
  l.get_music_param = [](VarnelSound*, int16_t type) {
    return type == 8 ? FilmHost::music_tick_ : type == 7 ? FilmHost::music_position_ : 0;
  };
  return l;
}

}  // namespace

// Adds one 2x2 picture per actor and then the film that refers to them by name. Each actor's
// script does all its work at stamp 0: place, speed if there is one, code and word.
VrfWriter& AddCodedFilm(VrfWriter& vrf, const std::string& film, uint16_t frames,
                        const std::vector<FilmActorCode>& actors) {
  FilmBuilder builder(frames);
  for (size_t i = 0; i < actors.size(); ++i) {
    const FilmActorCode& a = actors[i];
    // One image per place in the list and colour (names hold 8 characters).
    const std::string name = "act" + std::to_string(i) + a.colour;
    // Actors without a place of their own are spread out by list index: the first stands at x 10,
    // the third at 30.
    const int16_t x = a.x == FilmActorCode::kAutoPlace ? (int16_t)(10 + 10 * i) : a.x;
    FilmScript script;
    script.Stamp(0).Record(4, {x, a.y, 0, 0});
    if (a.speed_x || a.speed_y) script.Record(5, {a.speed_x, a.speed_y, 0, 0});
    script.Record(13, {1}).Record(9, {a.code}).Record(10, {a.word}).End();
    const std::string row(2, a.colour);
    vrf.Add("DELT", name, DeltFromPicture(0, 0, {row, row}));
    builder.Object("DELT", name, 3, script);
  }
  return vrf.Add("FILM", film, builder.Build());
}

void FilmHost::SetUp() {
  // Music comes from the libraries as the framework reads it by itself.
  host_.MutableTable().music_load = nullptr;
  ShellHost::SetUp();
  PutLibrary();
  // Drops whatever the previous test's TearDown still recorded.
  calls_.clear();
  SetPreferences(1, 1);
  SonaryHost music_host = {};
  // Every sound id resolves to no address and no bytes, so this instance has nothing to play.
  music_host.sound_address = [](SonarySoundId) { return (const uint8_t*)nullptr; };
  music_host.sound_size = [](SonarySoundId) { return (int64_t)0; };
  music_host.log = [](void*, int32_t, const char*) {};
  const SonarySettings settings = {44100, 1, 4, 1, 0};
  g_filmMusic = sonary_create(&music_host, &settings, nullptr);
  ASSERT_NE(g_filmMusic, nullptr);
  const KsShellSoundLinks links = RecordingLinks();
  soundext_Bind(&links);
  // Opened last, so that the shell finds the recording links and the music instance already in
  // place.
  ASSERT_EQ(shellext_Open_Varnel(0), 1);
}

void FilmHost::TearDown() {
  if (shell_sounds_) {
    soundext_ResetSfxCache(1);
    soundext_CloseResourceFiles();
    shell_sounds_ = false;
  }
  instances_ = 1;
  // A low-resolution film whose tasks were cleared without their steps
  // leaves the low-resolution viewport on.
  VarnelDisplay_SetLowResolutionMode(0);
  music_tick_ = 0;
  music_position_ = 0;
  // Tasks go first, while the scene's sounds and the open shell they may use still exist.
  varnel_task_clear_all();
  xsound_PurgeGmidSounds();
  shipext_Set_Pending_Medal(0, 255);
  shipext_Set_Pending_Tour_Cutscene(0);
  shellext_Close_Varnel();
  // The links hand out g_filmMusic, so they are unbound before it is destroyed.
  soundext_Bind(nullptr);
  // TearDown also runs after a failed assertion in SetUp, when there may be no instance.
  if (g_filmMusic) sonary_destroy(g_filmMusic);
  g_filmMusic = nullptr;
  SetPreferences(0, 0);
  g_savedShellPreferences.intro_playback_mode = 0;
  ShellHost::TearDown();
}

// Music is switched in the saved preferences only, effects in both copies.
void FilmHost::SetPreferences(int music, int sfx) {
  g_savedShellPreferences.music_enabled = (uint16_t)music;
  g_savedShellPreferences.sfx_enabled = (uint16_t)sfx;
  g_shellPreferences.sfx_enabled = (uint16_t)sfx;  // what the sound layer reads
}

// The libraries are opened twice: once to learn the names, then again after files holding those
// names have been written. Each resource contains its own name as text, and empty table entries
// are skipped.
void FilmHost::PutShellSounds() {
  soundext_OpenResourceFiles();  // fills the effects' names
  soundext_CloseResourceFiles();
  VrfWriter effects, speech;
  for (const KsShellSfxEntry& entry : g_shellSfxEntries)
    if (entry.name[0]) effects.AddText("VOIC", entry.name, entry.name);
  for (const auto& name : g_shellSpeechResourceNames)
    if (name[0]) speech.AddText("VOIC", name, name);
  PutSceneLibrary("sfx.vrf", effects);
  PutSceneLibrary("speech.vrf", speech);
  soundext_OpenResourceFiles();
  // Tells TearDown that the resource files are open and must be closed.
  shell_sounds_ = true;
}

void FilmHost::SetPending(int medal_scene, int tour_film) {
  shipext_Set_Pending_Medal((int16_t)medal_scene, 3);
  shipext_Set_Pending_Tour_Cutscene((int16_t)tour_film);
}

void FilmHost::PutCodedFilm(const std::string& library, const std::string& film, uint16_t frames,
                            const std::vector<FilmActorCode>& actors) {
  VrfWriter vrf;
  AddCodedFilm(vrf, film, frames, actors);
  PutSceneLibrary(library, vrf);
}

// For a scene left before its end: the remaining tasks are cleared before the scene they belong to
// is closed.
void FilmHost::CloseScene(int scene) {
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(scene);
  soundext_ResetSfxCache(1);
}

// Plays each scene twice, once to its natural end and once with key 13 held down, and compares the
// exit with next or skip.
void FilmHost::ExpectScenesLeadOn(const std::vector<FilmScene>& scenes, const std::vector<FilmActorCode>& actors,
                                  const std::vector<VarnelHandle*>& handles) {
  for (const FilmScene& s : scenes) {
    for (int key : {0, 13}) {
      PutCodedFilm(s.library, s.film, 6, actors);
      Open(s.scene, s.entry);
      // A failure here leaves only this helper; the calling test carries on after it.
      ASSERT_NE(*s.loaded, nullptr) << s.scene;
      EXPECT_LT(RunToEnd(60, key), 60) << s.scene;
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? s.skip : s.next) << s.scene << " key " << key;
      // Checked before the scene is closed, so the film itself must have released them.
      for (VarnelHandle* handle : handles) EXPECT_EQ(*handle, 0) << s.scene << ": a handle left";
      shellext_Close_Varnel_Scene(s.scene);
    }
  }
}

void FilmHost::ExpectMissingFilmsLeadOn(const std::vector<FilmScene>& scenes) {
  for (const FilmScene& s : scenes) {
    // The library exists but is empty, so it is the film that is missing, not the file.
    PutSceneLibrary(s.library, VrfWriter());
    Open(s.scene, s.entry);
    EXPECT_EQ(*s.loaded, nullptr) << s.scene;
    EXPECT_LE(RunToEnd(10), 5) << s.scene;
    EXPECT_EQ(xerror_Get_Varnel_Exit(), s.next) << s.scene;
    shellext_Close_Varnel_Scene(s.scene);
  }
}

// Four steps per case: open, open again while the piece is playing, close, then close once more
// after a purge, which must record nothing. A null close simply adds no calls.
void FilmHost::ExpectFilmMusic(const std::vector<FilmMusicCase>& cases, void (*prepare)(int scene)) {
  for (const FilmMusicCase& c : cases) {
    shellext_Open_Varnel_Scene(c.scene);
    // Runs before the record is cleared, so its own sound calls do not count.
    if (prepare) prepare(c.scene);
    calls_.clear();
    c.open(nullptr, nullptr);
    EXPECT_EQ(calls_, c.opened) << c.scene;
    calls_.clear();
    c.open(nullptr, nullptr);
    EXPECT_EQ(calls_, c.reopened) << c.scene << ": found playing, it goes on";
    calls_.clear();
    if (c.close) c.close();
    EXPECT_EQ(calls_, c.closed) << c.scene;
    xsound_PurgeGmidSounds();
    // The purge may record calls of its own, which are not part of the check.
    calls_.clear();
    if (c.close) c.close();
    EXPECT_TRUE(calls_.empty()) << c.scene << ": purged, nothing to close";
    shellext_Close_Varnel_Scene(c.scene);
  }
}

VarnelRect FilmHost::ViewFrame() {
  VarnelRect frame;
  xview_Get_View_Frame(0, &frame);
  return frame;
}

int FilmHost::CanvasWidth() {
  VarnelRect canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  return canvas.right - canvas.left;
}

void FilmHost::PaintRows(VarnelHandle backdrop, int width, int height) {
  uint8_t* pixels = static_cast<uint8_t*>(xmemhdl_Lock_Handle(backdrop));
  ASSERT_NE(pixels, nullptr);
  // Row 5 holds 6 and row 200 starts again at 1. The value is never 0, so a copied pixel differs
  // from an erased one.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[y * width + x] = (uint8_t)(1 + y % 200);
  xmemhdl_Unlock_Handle(backdrop);
}

// Gives -1 without a buffer, a value no pixel byte can have. The point must lie on the canvas.
int FilmHost::CanvasPixel(int x, int y) {
  const uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  return pixels ? pixels[y * xcanvas_Get_Draw_Width() + x] : -1;
}

void FilmHost::PutMusicLibrary(const std::string& name, const std::vector<std::string>& pieces) {
  host_.PutFile(0, "Kestra Data/RESOURCE/" + name, MusicLibraryVrf(varnel_host_music_type(), pieces));
}

// Leftover keys and the last exit are cleared first, or they could skip this scene or pass for its
// result.
void FilmHost::Open(int scene, void (*entry)(ShellContext*)) {
  host_.keys.clear();
  xio_Flush_Input();
  xio_Clear_Key();
  xerror_Clear_Varnel_Exit();
  shellext_Open_Varnel_Scene(scene);
  shell_.current_scene = scene;
  // Taken before the entry pushes its tasks; anything deeper means the scene is still running.
  depth_ = varnel_task_depth();
  entry(&shell_);
}

// Returns the host frames used. A result equal to the limit means the scene did not end in time,
// which is why callers test for less. A nonzero key is pressed anew before every frame.
int FilmHost::RunToEnd(int limit, int key) {
  int frames = 0;
  for (; frames < limit && varnel_task_depth() > depth_; ++frames) {
    if (key) host_.keys.push_back(key);
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  return frames;
}

// Counts view frames, not host frames: asking for 5 allows up to 40 host frames. The result falls
// short if the scene ends or that limit is reached.
int FilmHost::RunFrames(int frames) {
  const int32_t start = xview_Get_View_Time();
  // A view frame takes a few host frames (drawing, the frame budget, the
  // copy to video); the limit only stops a loop that presents nothing.
  for (int i = 0; i < 8 * frames && varnel_task_depth() > depth_ && xview_Get_View_Time() - start < frames; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  return xview_Get_View_Time() - start;
}

// Returns the first match in list order, or null if no actor has this function.
VarnelActor* FilmHost::ActorWithUser(void (*user)(VarnelActor*, int32_t)) {
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
    if (a->user_function == user) return a;
  return nullptr;
}

}  // namespace vantis_test
