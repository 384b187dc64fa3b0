/*
 * Builds a small training room from generated pictures and opens the DOS training screen on it.
 * SetUp replaces the shell library, writes the room, music and mission libraries, and resets the
 * pilot, craft and training globals; TearDown puts the shared globals back for the next test. A
 * test then calls OpenRoom, clicks or runs frames, and ends with Leave, which tells a finished
 * room from one still running.
 */
#include "dos_training_fixture.h"

#include <cstdio>
#include <cstring>

#include "dos94/frontend/dos94_train.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/train.h"
#include "support/dos_frontend_libraries.h"
#include "support/pilot_files.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xview.h"

namespace vantis_test {

namespace {

std::vector<uint8_t> Picture(int width, int height, char colour) {
  return DeltFromPicture(0, 0, std::vector<std::string>((size_t)height, std::string((size_t)width, colour)));
}

std::vector<uint8_t> Frames(int count, int width, int height) {
  std::vector<std::vector<uint8_t>> frames;
  // Each frame is filled with one colour digit, so a pixel tells which frame is shown. The digits
  // wrap after 15: frame 0 is '1', frame 14 is 'f' and frame 15 is '1' again.
  for (int k = 0; k < count; ++k) frames.push_back(Picture(width, height, "123456789abcdef"[k % 15]));
  return BuildAnim(frames);
}

FilmScript Placed(int16_t x, int16_t y, int16_t z) {
  FilmScript script;
  // All records stand under stamp 0, so the object has its place from the start of the film.
  script.Stamp(0).Record(4, {x, y, 0, 0}).Record(6, {z}).Record(13, {1}).End();
  return script;
}

// Film objects carry the same type and name as the library entries they show, so a renamed picture
// must be renamed in both calls. The still pictures use different colours, 3 for the background up
// to 9 for the second logo, to be told apart on the canvas.
VrfWriter RoomLibrary() {
  VrfWriter vrf;
  FilmBuilder film(20);
  FilmScript view;
  view.Stamp(0).End();
  film.Object("VIEW", "v", 2, view);
  vrf.Add("DELT", "train-a", Picture(320, 200, '3'));
  film.Object("DELT", "train-a", 3, Placed(0, 0, 100));
  vrf.Add("DELT", "train-b", Picture(8, 8, '4'));
  film.Object("DELT", "train-b", 3, Placed(150, 140, 90));
  for (const char* door : {"ldoor", "rdoor"}) {
    vrf.Add("ANIM", door, Frames(4, 6, 6));
    film.Object("ANIM", door, 3, Placed(door[0] == 'l' ? 10 : 290, 60, 80));
  }
  vrf.Add("DELT", "panel", Picture(4, 4, '6'));
  film.Object("DELT", "panel", 3, Placed(38, 152, 80));
  vrf.Add("DELT", "screen", Picture(4, 4, '7'));
  film.Object("DELT", "screen", 3, Placed(74, 19, 90));
  vrf.Add("ANIM", "z4plug", Frames(3, 4, 4));
  film.Object("ANIM", "z4plug", 3, Placed(250, 170, 70));
  // The film is built after the last object has been added. The entries below are in the library
  // but are not film objects.
  vrf.Add("FILM", "train", film.Build());
  vrf.Add("ANIM", "ships", Frames(4, 10, 10));
  vrf.Add("DELT", "orlin", Picture(6, 6, '8'));
  vrf.Add("DELT", "concord", Picture(6, 6, '9'));
  for (const char* craft : {"tesln", "kestr", "palsk"}) vrf.Add("ANIM", craft, Frames(5, 8, 8));
  return vrf;
}

}  // namespace

void DosTrainingHost::SetUp() {
  DosFilmHost::SetUp();
  // The sizes come from the member arrays, 6 and 8 entries, which must not be longer than the
  // global tables.
  std::memcpy(saved_ships_, g_availableShips, sizeof saved_ships_);
  std::memcpy(saved_tours_, g_availableTours, sizeof saved_tours_);
  // The DOS shell library: full fonts and the stars behind the craft.
  shellext_Close_Varnel();
  const std::string shell = DosShellLibraryVrf();
  host_.PutFile(0, "Kestra Data/RESOURCE/kestra.vrf", std::vector<uint8_t>(shell.begin(), shell.end()));
  ASSERT_EQ(shellext_Open_Varnel(0), 1);
  PutSceneLibrary("train.vrf", RoomLibrary());
  PutMusicLibrary("trmusic.vrf", {"concord"});
  VrfWriter missions;
  // The first list holds the mission names and the second their titles; then comes one description
  // per mission in the same order, the first of them two lines long.
  missions.Add("TEXT", "level",
               BuildTextResource({{"KTEST1", "KTEST2", "KTEST3", "KTEST4"},
                                  {"Gates", "Turns", "Targets", "Maze"},
                                  {"Fly through", "the gates."},
                                  {"Turn hard."},
                                  {"Hit them."},
                                  {"Find the way."}}));
  host_.PutFile(0, "@mission/RESOURCE/missions.vrf", missions.Build());
  Ships({0, 1, 2, 3});
  std::memset(g_availableTours, 0, sizeof g_availableTours);
  // This name has to match the file "ACE.PLT" that PutAce writes.
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  PutAce({});
  shipext_Set_Train_Ship(0);
  shipext_Set_Train_Level(0);
  g_trainingHighScoresReady = false;
  g_trainingOpenCount = 0;
}

void DosTrainingHost::TearDown() {
  // Tasks go first, so that none is left when the music and the globals they may use are taken
  // away.
  varnel_task_clear_all();
  FreeShellMusic({"concord"});
  std::memcpy(g_availableShips, saved_ships_, sizeof saved_ships_);
  std::memcpy(g_availableTours, saved_tours_, sizeof saved_tours_);
  std::memset(&g_RegisterShellPilot, 0, sizeof g_RegisterShellPilot);
  shipext_Set_Train_Ship(0);
  shipext_Set_Train_Level(0);
  shipext_Set_Mission_Name("");
  g_trainingHighScoresReady = false;
  g_trainingOpenCount = 0;
  g_trainingTotalLevels = g_trainingAvailableLevels = 0;
  g_trainingPresentationFrame = 0;
  DosFilmHost::TearDown();
}

void DosTrainingHost::PutAce(const std::vector<uint8_t>& levels) {
  std::vector<uint8_t> pilot = PilotFileOf(0);
  // Byte 134 is craft 0, so {2, 0, 4} sets bytes 134 to 136. The file is rebuilt on each call, and
  // levels from an earlier call are lost.
  for (size_t craft = 0; craft < levels.size(); ++craft) pilot[134 + craft] = levels[craft];
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(pilot.begin(), pilot.end())));
}

void DosTrainingHost::Ships(std::initializer_list<int> installed) {
  std::memset(g_availableShips, 0, sizeof g_availableShips);
  // The numbers are used as indexes without a check and must lie in 0 to 5; {0, 2} leaves the
  // table as 1, 0, 1, 0, 0, 0.
  for (int s : installed) g_availableShips[s] = 1;
}

void DosTrainingHost::OpenRoom(int frames) {
  OpenDos(45, Dos94_Train);
  ASSERT_EQ(g_dosEntryResult, 1);
  RunFrames(frames);
}

void DosTrainingHost::ClickAt(int16_t x, int16_t y) {
  PointAt(x, y);
  host_.mouse_buttons = 1;
  RunFrames(2);
  host_.mouse_buttons = 0;
  RunFrames(2);
}

int DosTrainingHost::Leave(int limit) {
  RunToEnd(limit);
  // A depth still above the opening one means the limit ran out first, reported as -1 instead of
  // an exit code.
  return varnel_task_depth() > depth_ ? -1 : xerror_Get_Varnel_Exit();
}

}  // namespace vantis_test
