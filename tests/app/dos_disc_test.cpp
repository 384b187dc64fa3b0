// A 1994 installation given as a disc image plays as its folder does: the
// same synthetic installation given to the program once as a folder and
// once as a disc image (an ISO 9660 image, or raw sectors behind a cue
// sheet), each run through the program's own chain on the same fixed clock
// with the same input, and what the two runs presented compared frame for
// frame: the DOS front end's opening screens into the main menu, and a
// short DOS flight.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "dos94/films/dos94_intro1.h"
#include "dos94/films/dos94_logo640.h"
#include "dos94/films/dos94_title.h"
#include "dos94/frontend/dos94_mainmenu.h"
#include "dos94/frontend/dos94_register.h"
#include "flight_chain_host.h"
#include "game98/films/title.h"
#include "game98/frontend/register.h"
#include "ostrel/platform/window.h"
#include "port/config/setup.h"
#include "port/storage/storage.h"
#include "support/dos_frontend_libraries.h"
#include "support/dos_installation.h"
#include "support/installations.h"
#include "varnel/xsurface.h"

using namespace flight_chain;
using vantis_test::InstallationForm;
using vantis_test::Rgba;

namespace {

constexpr uint64_t kFrontStepUs = 16667;
// The most pixels the framework's pointer covers.
constexpr size_t kPointerPixels = 64;

// The framework's presented 320 x 200 frame and its palette.
struct Presented {
  std::vector<uint8_t> pixels, palette;
};
// What one run of the opening showed: every frame the framework presented
// (hashed, in order) and the window at each screen.
struct Opening {
  std::vector<Presented> frames;
  std::vector<vantis_test::WindowImage> screens;
  bool read = true;  // the window could be read at every screen
};

class DosDiscFrontEnd : public vantis_test::WindowGameHost {
 protected:
  void TearDown() override {
    vantis_test::StopLinkedGame();
    GameHost::TearDown();
  }
  // One host frame on the fixed clock; the presented frame, when it is new,
  // added to the run's list.
  bool Frame(Opening* run) {
    if (!KsApplication_RunFrameAt(kFrontStepUs)) return false;
    VarnelPresentedFrame frame = {};
    if (xsurface_Get_Presented_Frame(&frame) && frame.pixels && frame.presented_generation != presented_) {
      presented_ = frame.presented_generation;
      run->frames.push_back({std::vector<uint8_t>(frame.pixels, frame.pixels + frame.pitch * frame.height),
                             std::vector<uint8_t>(frame.palette, frame.palette + 256 * 3)});
    }
    return true;
  }
  bool Frames(Opening* run, int n) {
    for (int i = 0; i < n; ++i)
      if (!Frame(run)) return false;
    return true;
  }
  // Runs until `screen` has shown a few view frames, then reads the window.
  bool See(Opening* run, VarnelViewUpdateFunction screen) {
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
      up = xview_Get_View_Update_Function() == screen && xview_Get_View_Time() > 2;
      if (!up && !Frame(run)) return false;
    }
    if (!up) return false;
    SDL_RaiseWindow(g_ostrel.window.window);
    if (!Frames(run, 3)) return false;
    vantis_test::WindowImage image;
    std::string why;
    if (!vantis_test::ReadWindow(g_ostrel.window.window, &image, &why, &skip_)) {
      if (!skip_) ADD_FAILURE() << "the window could not be read: " << why;
      run->read = false;
    }
    run->screens.push_back(image);
    return true;
  }
  void Key(Opening* run, SDL_Keycode key, SDL_Scancode code) {
    vantis_test::PressKey(key, code);
    Frames(run, 12);
  }
  // The program started over the installation in `form`, from its logo to
  // the main menu: the title crawl cut short, Enter in the first opening
  // film, a new pilot "ACE" registered at the registration's door.
  Opening Play(InstallationForm form, const char* name) {
    Opening run;
    vantis_test::FileTree tree = vantis_test::Ks94Installation();
    vantis_test::AddDosFrontendScreens(&tree);
    EXPECT_TRUE(vantis_test::WriteInstallationAs(tree, form, dir_.Path(name), &ks94_path_));
    // The pilot the first run registered is not the second run's, nor is
    // the registration's name, choice and pointer position (a program
    // starts its front end once).
    KsStorage_Remove("ACE.PLT");
    std::memset(&g_RegisterShellPilot, 0, sizeof g_RegisterShellPilot);
    g_RegisterNameField[0] = '\0';
    g_RegisterActivePilot = -1;
    g_RegisterNavigationIndex = 54;
    RunSetup("version: 1\nfrontend:\n  version: \"ks94\"\n", true);
    if (HasFatalFailure()) return run;
    EXPECT_STREQ(KsSetup_InstallationFor(KS_EDITION_94), ks94_path_.c_str());
    // The port starts on the 640 x 480 logical screen, which the first
    // run's DOS screens left at their own size.
    EXPECT_EQ(Ostrel_SetLogicalSize(640, 480), 1);
    vantis_test::StartLinkedGame();
    if (HasFatalFailure()) return run;
    presented_ = 0;
    const bool logo = See(&run, Dos94_Logo640_end_View);
    const bool title = logo && See(&run, Dos94_title_end_View);
    g_titleFilmTime = 680;  // the crawl's last frames
    const bool opening = title && See(&run, Dos94_Intro1_end_View);
    if (opening) Key(&run, SDLK_RETURN, SDL_SCANCODE_RETURN);
    const bool registration = opening && See(&run, Dos94_register_end_View);
    if (registration) {
      for (const char* letter : {"a", "c", "e"}) {
        vantis_test::TypeText(letter);
        Frames(&run, 12);
      }
      // The pointer walks to the door and Enter clicks there.
      for (int i = 0; i < 3; ++i) Key(&run, SDLK_LEFT, SDL_SCANCODE_LEFT);
      Key(&run, SDLK_RETURN, SDL_SCANCODE_RETURN);
    }
    const bool hall = registration && See(&run, Dos94_MainMenu_end_view);
    EXPECT_TRUE(hall) << name << " stopped at screen " << run.screens.size();
    Frames(&run, 30);
    vantis_test::StopLinkedGame();
    varnel_task_clear_all();
    return run;
  }
  // Film pixel (x, y) as the 480 x 240 window shows it.
  static Rgba At(const vantis_test::WindowImage& image, int x, int y) { return image.At(80 + x, y * 6 / 5 + 2); }

  uint64_t presented_ = 0;
  bool skip_ = false;
};

}  // namespace

// The logo, the title, the first opening film, registration and the main
// menu, from an ISO 9660 image given as the 1994 installation, present the
// same frames as from the folder, and the window shows each screen's own
// picture alike.
TEST_F(DosDiscFrontEnd, TheOpeningIntoTheMainMenuPlaysFromTheImageAsFromTheFolder) {
  const Opening folder = Play(InstallationForm::kFolder, "ks94folder");
  if (HasFatalFailure()) return;
  const Opening image = Play(InstallationForm::kIsoImage, "ks94image");
  if (HasFatalFailure()) return;
  ASSERT_EQ(folder.screens.size(), 5u);
  ASSERT_EQ(image.screens.size(), 5u);
  EXPECT_GT(folder.frames.size(), 20u);
  ASSERT_EQ(image.frames.size(), folder.frames.size());
  // The same frames, colours and pixels, but for the pointer: it shows
  // where the platform last had it, which the first run's walk to the
  // registration's door moved (the platform's pointer outlives the port).
  for (size_t f = 0; f < folder.frames.size(); ++f) {
    ASSERT_EQ(image.frames[f].palette, folder.frames[f].palette) << "the colours part at frame " << f;
    ASSERT_EQ(image.frames[f].pixels.size(), folder.frames[f].pixels.size());
    size_t differ = 0;
    for (size_t p = 0; p < folder.frames[f].pixels.size(); ++p) differ += image.frames[f].pixels[p] != folder.frames[f].pixels[p];
    ASSERT_LE(differ, kPointerPixels) << "the pictures part at frame " << f;
  }
  if (skip_ || !folder.read || !image.read) GTEST_SKIP() << "no window to read back here";
  // Each screen's own picture: the logo's square (colour 13) at (20, 20),
  // the title's prelude (colour 7) at (40, 40), the opening film's square
  // at (200, 120), registration's background (colour 5), the main menu's
  // (colour 6).
  const struct {
    int x, y, colour;
  } kPictures[5] = {{40, 40, 13}, {60, 60, 7}, {220, 140, 13}, {250, 40, 5}, {60, 190, 6}};
  for (size_t s = 0; s < 5; ++s) {
    const vantis_test::WindowImage& a = folder.screens[s];
    const vantis_test::WindowImage& b = image.screens[s];
    EXPECT_TRUE(vantis_test::Near(At(b, kPictures[s].x, kPictures[s].y), vantis_test::ShellColour(kPictures[s].colour), 12))
        << "screen " << s;
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    size_t differ = 0;
    for (size_t p = 0; p < a.pixels.size(); ++p) differ += !vantis_test::Near(a.pixels[p], b.pixels[p], 0);
    // The window shows the picture 1.5 times as wide and 1.2 times as tall.
    EXPECT_LE(differ, kPointerPixels * 2) << "window pixels differing at screen " << s;
  }
}

namespace {

// The installation's fight flown from the 1994 installation in two forms.
class DosDiscFlight : public BattleHost {
 protected:
  void SetUp() override {
    user_config_ = "version: 1\nflight:\n  version: \"ks94\"\n";
    ks94_ = vantis_test::DosFlightInstallation(false, TimedMission());
    BattleHost::SetUp();
  }
  BattleTrace FlyFrom(InstallationForm form) {
    ks94_form_ = form;
    return Fly(TimedMission(), kFlightFrames, false);
  }
  static constexpr int kFlightFrames = 90;
};

}  // namespace

// A short DOS flight with every file of the 1994 installation read from raw
// 2,352-byte sectors behind a cue sheet draws the same frames and moves the
// same objects as from the folder.
TEST_F(DosDiscFlight, AShortFlightFromARawDiscFliesAsFromTheFolder) {
  const BattleTrace folder = FlyFrom(InstallationForm::kFolder);
  if (HasFatalFailure()) return;
  const BattleTrace disc = FlyFrom(InstallationForm::kRawDisc);
  if (HasFatalFailure()) return;
  EXPECT_STREQ(KsSetup_InstallationFor(KS_EDITION_94), dir_.Path("ks94disc/game.cue").c_str());
  EXPECT_EQ(folder.flight_frames, kFlightFrames);
  EXPECT_EQ(folder.lit_frames, (int)folder.frames.size()) << "every DOS frame draws something";
  ASSERT_EQ(disc.tables.size(), folder.tables.size());
  for (size_t f = 0; f < folder.tables.size(); ++f)
    ASSERT_EQ(disc.tables[f], folder.tables[f]) << "the object tables part at flight frame " << f;
  ASSERT_GE(folder.frames.size(), (size_t)kFlightFrames - 5);
  ASSERT_EQ(disc.frames.size(), folder.frames.size());
  for (size_t f = 0; f < folder.frames.size(); ++f)
    ASSERT_EQ(disc.frames[f], folder.frames[f]) << "the DOS frames part at flip " << f + 1;
}
