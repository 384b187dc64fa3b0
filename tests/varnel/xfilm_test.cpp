#include "varnel/xfilm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "varnel/xfade.h"
#include "varnel/xpal.h"
#include "varnel/xsurface.h"
#include "varnel_test_fixture.h"

using vantis_test::FilmBuilder;
using vantis_test::FilmScript;
using vantis_test::PlttBuilder;
using vantis_test::VrfWriter;

namespace {

const VarnelRect kFrame = {0, 0, 480, 640};

class Films : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    baseline_ = xmemhdl_Count_Handles();
  }
  VarnelResFile* Open(const VrfWriter& vrf, const char* path = "FILMS.VRF") {
    host_.PutFile(0, path, vrf.Build());
    VarnelResFile* library = xres_Open_Resource(path);
    EXPECT_NE(library, nullptr);
    return library;
  }
  VarnelResFile* OpenFilm(const FilmBuilder& film, const char* name = "scene") {
    VrfWriter vrf;
    vrf.Add("FILM", name, film.Build());
    return Open(vrf);
  }
  // Runs view frames as the view task and the fade task would: advance the
  // films, then one palette-fade step.
  void RunViewFrames(int n) {
    for (int i = 0; i < n; ++i) {
      int32_t t = xview_Get_View_Time();
      xfilm_Update_Films(t);
      xfade_Fade_To_Video_Palette(t, t);
      xfade_Step_Wipe_Counters(t, t);
      host_.now_us += 108000;
      xview_Get_Current_View()->view_time++;
    }
  }
  static std::vector<uint8_t> First(const vantis_test::VarnelHostFake::PaletteUpload& upload) {
    return std::vector<uint8_t>(upload.colours.begin(), upload.colours.begin() + 3);
  }
  int32_t baseline_ = 0;
};

}  // namespace

TEST_F(Films, LoadsObjectsAndKeepsDescendingZOrder) {
  FilmScript empty;
  empty.Stamp(0).End();
  VrfWriter vrf;
  vrf.Add("FILM", "a", FilmBuilder(5).Object("VIEW", "view", 2, empty).Build())
      .Add("FILM", "b", FilmBuilder(5).Object("VIEW", "view", 2, empty).Object("RAW ", "pic", 3, empty).Build())
      .Add("FILM", "none", FilmBuilder(0).Build())
      .Add("RAW ", "pic", std::vector<uint8_t>{1});
  VarnelResFile* library = Open(vrf);
  VarnelFilm* a = xfilm_Res_Film(library, "a", &kFrame, 1, 2, 10);
  VarnelFilm* b = xfilm_Res_Film(library, "b", &kFrame, 0, 0, 10);
  VarnelFilm* low = xfilm_Res_Film(library, "none", &kFrame, 0, 0, 3);
  VarnelFilm* high = xfilm_Res_Film(library, "a", &kFrame, 0, 0, 20);
  ASSERT_TRUE(a && b && low && high);
  EXPECT_EQ(a->flags, 0x14);
  EXPECT_EQ(a->stop_time, -1);
  EXPECT_EQ(a->update_function, &xfilm_fupdate_Film);
  EXPECT_EQ(b->count, 2);
  EXPECT_EQ(low->count, 0);
  // Descending z; the later of two equal z-planes comes first.
  std::vector<VarnelFilm*> order;
  for (VarnelFilm* f = xfilm_Ask_Film_List(); f; f = f->next) order.push_back(f);
  EXPECT_EQ(order, (std::vector<VarnelFilm*>{high, b, a, low}));
  // After a z-plane change and the next check, equal z-planes keep their order.
  xfilm_Set_Film_ZPlane(high, 10);
  xfilm_Check_Film_ZPlanes();
  order.clear();
  for (VarnelFilm* f = xfilm_Ask_Film_List(); f; f = f->next) order.push_back(f);
  EXPECT_EQ(order, (std::vector<VarnelFilm*>{high, b, a, low}));
  xfilm_Set_Film_ZPlane(a, 15);
  xfilm_Check_Film_ZPlanes();
  EXPECT_EQ(xfilm_Ask_Film_List(), a);
  int16_t rx = 0, ry = 0;
  xfilm_Get_Film_Relative_XY(a, 5, 5, &rx, &ry);
  EXPECT_EQ(rx, 6);
  EXPECT_EQ(ry, 7);

  // A film with no objects has nothing to run and stops at once.
  RunViewFrames(2);
  EXPECT_FALSE(xfilm_Is_Film_Active(low));
  xfilm_Free_Films(xfilm_Ask_Film_List());
  EXPECT_EQ(xfilm_Ask_Film_List(), nullptr);
  EXPECT_EQ(xmemhdl_Count_Handles(), baseline_ + 1);  // the library's directory
}

TEST_F(Films, CallbackDropsObjectsAndMissingResourcesFailTheLoad) {
  FilmScript script;
  script.Stamp(0).Record(15, {}).End();
  VrfWriter vrf;
  vrf.Add("FILM", "pal", FilmBuilder(3).Object("PLTT", "colours", 4, script).Object("VIEW", "v", 2, script).Build())
      .Add("FILM", "missing", FilmBuilder(3).Object("DELT", "nothere", 3, script).Build())
      .Add("FILM", "v3", FilmBuilder(3, 3).Build())
      .Add("PLTT", "colours", PlttBuilder(0, 1).Colour(4, 4, 4).Colour(8, 8, 8).Build());
  VarnelResFile* library = Open(vrf);
  EXPECT_EQ(xfilm_Res_Film(library, "v3", &kFrame, 0, 0, 0), nullptr);
  EXPECT_EQ(xfilm_Res_Film(library, "missing", &kFrame, 0, 0, 0), nullptr);
  EXPECT_TRUE(host_.LogContains("no DELT resource nothere"));
  EXPECT_EQ(xfilm_Res_Film(library, "absent", &kFrame, 0, 0, 0), nullptr);
  EXPECT_EQ(xmemhdl_Count_Handles(), baseline_ + 1);
  EXPECT_EQ(xpal_Ask_Palette_List(), nullptr);

  static int seen = 0;
  seen = 0;
  VarnelFilmCallback drop_palettes = [](VarnelFilm*, VarnelFilmObject* object) -> int16_t {
    seen++;
    return object->type == VARNEL_RES_PLTT;
  };
  VarnelFilm* film = xfilm_Res_Callback_Film(library, "pal", &kFrame, 0, 0, 0, drop_palettes);
  ASSERT_NE(film, nullptr);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(xfilm_Get_Film_Object(film, 0), nullptr);  // dropped: its entry is 0
  EXPECT_NE(xfilm_Get_Film_Object(film, 1), nullptr);
  EXPECT_EQ(xpal_Ask_Palette_List(), nullptr);  // the dropped palette was freed
  RunViewFrames(4);                             // the interpreter skips the dropped entry

  VarnelFilm* kept = xfilm_Res_Film(library, "pal", &kFrame, 0, 0, 0);
  ASSERT_NE(kept, nullptr);
  VarnelFilmObject* object = xfilm_Get_Film_Object(kept, 0);
  ASSERT_NE(object->object, nullptr);
  EXPECT_EQ(object->object, xpal_Ask_Palette_List());
}

TEST_F(Films, DamagedFilmResourcesAreRefused) {
  FilmScript script;
  script.Stamp(0).End();
  std::vector<uint8_t> good = FilmBuilder(2).Object("VIEW", "v", 2, script).Build();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 5)},
      {"version 5", FilmBuilder(2, 5).Build()},
      {"too many objects", FilmBuilder(2).Count(0x8000).Build()},
      {"count larger than the data", FilmBuilder(2).Object("VIEW", "v", 2, script).Count(2).Build()},
      {"object block cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"script past the resource", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xres_Destroy_Resource_Module();
    VrfWriter vrf;
    vrf.Add("FILM", "bad", c.bytes).Add("FILM", "next", good);
    VarnelResFile* library = Open(vrf);
    EXPECT_EQ(xfilm_Res_Film(library, "bad", &kFrame, 0, 0, 0), nullptr);
    EXPECT_EQ(xfilm_Ask_Film_List(), nullptr);
    EXPECT_EQ(xmemhdl_Count_Handles(), baseline_ + 1);
    EXPECT_EQ(library->stream, nullptr);
    EXPECT_EQ(host_.open_files, 0);
  }
}

TEST_F(Films, ScriptsRunFrameByFrameAndWaitForTheirStamps) {
  // The view object sets colour 1 at frame 0, colour 2 at frame 5, and has a
  // stamp for frame 3 after that, which is never reached.
  FilmScript view;
  view.Stamp(0).ByteRecord(16, {1, 1, 40, 0, 0}).Stamp(5).ByteRecord(16, {2, 2, 0, 40, 0}).Stamp(3)
      .ByteRecord(16, {3, 3, 0, 0, 40}).End();
  VarnelResFile* library = OpenFilm(FilmBuilder(8).Object("VIEW", "v", 2, view));
  VarnelFilm* film = xfilm_Res_Film(library, "scene", &kFrame, 0, 0, 0);
  ASSERT_NE(film, nullptr);
  xpal_Put_Screen_Palette();  // the display shows the (black) screen palette
  host_.palette_uploads.clear();

  RunViewFrames(1);  // view time 0: start (rewind, frame 0)
  EXPECT_TRUE(xfilm_Is_Film_Visible(film));
  EXPECT_TRUE(xfilm_Is_Film_Active(film));
  EXPECT_EQ(film->current_frame, 1);
  // The change to the destination palette is shown by a one-step colour fade.
  // The upload starts at the first changed entry and runs to the end of the range.
  ASSERT_EQ(host_.palette_uploads.size(), 1u);
  EXPECT_EQ(host_.palette_uploads[0].first, 1);
  EXPECT_EQ(host_.palette_uploads[0].count, 255);
  EXPECT_EQ(First(host_.palette_uploads[0]), (std::vector<uint8_t>{40, 0, 0}));

  RunViewFrames(5);  // frames 1 to 5
  ASSERT_EQ(host_.palette_uploads.size(), 2u);
  EXPECT_EQ(host_.palette_uploads[1].first, 2);
  EXPECT_EQ(First(host_.palette_uploads[1]), (std::vector<uint8_t>{0, 40, 0}));
  RunViewFrames(2);  // frames 6, 7: the stamp for frame 3 has passed
  EXPECT_EQ(host_.palette_uploads.size(), 2u);
  RunViewFrames(1);  // the end: the film stops
  EXPECT_FALSE(xfilm_Is_Film_Active(film));
  EXPECT_FALSE(xfilm_Is_Film_Visible(film));
  RunViewFrames(3);
  EXPECT_EQ(film->current_frame, 8);
}

TEST_F(Films, RepeatingFilmRewindsOnTheFrameAfterItsLast) {
  FilmScript view;
  view.Stamp(0).ByteRecord(16, {7, 7, 63, 63, 0}).Stamp(1).ByteRecord(16, {7, 7, 0, 0, 0}).End();
  VarnelResFile* library = OpenFilm(FilmBuilder(10).Object("VIEW", "v", 2, view));
  VarnelFilm* film = xfilm_Res_Film(library, "scene", &kFrame, 0, 0, 0);
  ASSERT_NE(film, nullptr);
  xfilm_Repeat_Film(film);
  RunViewFrames(10);  // view times 0 to 9: frames 0 to 9
  EXPECT_EQ(film->current_frame, 10);
  host_.palette_uploads.clear();
  RunViewFrames(1);  // the 11th view frame rewinds and runs frame 0 again
  EXPECT_EQ(film->current_frame, 1);
  EXPECT_TRUE(xfilm_Is_Film_Active(film));
  ASSERT_EQ(host_.palette_uploads.size(), 1u);
  EXPECT_EQ(host_.palette_uploads[0].first, 7);
  EXPECT_EQ(First(host_.palette_uploads[0]), (std::vector<uint8_t>{63, 63, 0}));
}

TEST_F(Films, ViewRecordsDecideTheFade) {
  FilmScript black;
  black.Stamp(0).Stamp(1).Record(17, {}).End();
  VarnelResFile* library = OpenFilm(FilmBuilder(4).Object("VIEW", "v", 2, black));
  VarnelFilm* film = xfilm_Res_Film(library, "scene", &kFrame, 0, 0, 0);
  ASSERT_NE(film, nullptr);
  xpal_Set_Screen_RGB(0, 255, 10, 10, 10);
  RunViewFrames(1);  // frame 0 rewinds towards black (no default palette) and shows it
  xpal_Set_Screen_RGB(0, 255, 10, 10, 10);
  xfilm_Update_Films(1);  // frame 1: record 17 turns the destination black: a colour fade
  VarnelFade* fade = xfade_Get_Fade();
  EXPECT_EQ(fade->palette_kind, 1);
  EXPECT_EQ(fade->palette_length, 1);
  EXPECT_EQ(fade->palette_sync, 1);
  EXPECT_EQ(fade->full_type, 0);

  // Opcode 18: a pending fade becomes a full fade at the end of the frame.
  struct Case {
    uint8_t type, kind;
    int16_t sync;
  } cases[] = {{0, 5, 0}, {4, 5, 1}, {2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.kind));
    xfilm_Free_Films(xfilm_Ask_Film_List());
    xfade_Create_Fade_Module();
    FilmScript pending;
    pending.Stamp(0).ByteRecord(18, {c.type, 0, c.kind}).End();
    xres_Destroy_Resource_Module();
    VarnelResFile* lib = OpenFilm(FilmBuilder(2).Object("VIEW", "v", 2, pending));
    ASSERT_NE(xfilm_Res_Film(lib, "scene", &kFrame, 0, 0, 0), nullptr);
    xfilm_Update_Films(0);
    EXPECT_EQ(xfade_Get_Fade()->full_type, c.type);
    EXPECT_EQ(xfade_Get_Fade()->palette_kind, c.kind);
    EXPECT_EQ(xfade_Get_Fade()->palette_sync, c.sync);
    EXPECT_FALSE(xfilm_Is_Film_Fade());
  }
}

TEST_F(Films, WhileAFadeRunsFramesAdvanceWithoutPaletteDecisions) {
  FilmScript view;
  view.Stamp(0).Stamp(1).ByteRecord(16, {5, 5, 9, 9, 9}).End();
  VarnelResFile* library = OpenFilm(FilmBuilder(4).Object("VIEW", "v", 2, view));
  VarnelFilm* film = xfilm_Res_Film(library, "scene", &kFrame, 0, 0, 0);
  ASSERT_NE(film, nullptr);
  xfilm_Update_Films(0);
  xfade_Start_Full_Fade(12, 0, 0, 0, 0);  // a wipe is running
  ASSERT_TRUE(xfade_Fade_Active());
  xfade_Get_Fade()->palette_kind = 0;
  xfilm_Update_Films(1);
  EXPECT_EQ(film->current_frame, 2);
  EXPECT_EQ(xfade_Get_Fade()->palette_kind, 0);  // no colour fade started
}

TEST_F(Films, DamagedScriptRecordsEndTheScript) {
  struct Case {
    const char* what;
    FilmScript script;
  };
  auto stamp_then = [](std::vector<uint8_t> raw) {
    FilmScript s;
    s.Stamp(0).Raw(std::move(raw));
    return s;
  };
  std::vector<Case> cases = {
      {"length 0", stamp_then({0, 0, 16, 0, 1, 1, 9, 9, 9})},
      {"negative length", stamp_then({0xF0, 0xFF, 16, 0, 1, 1, 9, 9, 9})},
      {"length past the script", stamp_then({0x40, 0, 16, 0, 1, 1, 9, 9, 9})},
      {"arguments past the record", stamp_then({6, 0, 16, 0, 1, 1})},
      {"header cut short", stamp_then({9, 0})},
  };
  // A stamp cut short: the script has no whole first record.
  FilmScript cut;
  cut.Raw({6, 0, 3, 0, 0});
  cases.push_back({"stamp cut short", cut});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xfilm_Free_Films(xfilm_Ask_Film_List());
    xres_Destroy_Resource_Module();
    VarnelResFile* library = OpenFilm(FilmBuilder(3).Object("VIEW", "v", 2, c.script));
    VarnelFilm* film = xfilm_Res_Film(library, "scene", &kFrame, 0, 0, 0);
    ASSERT_NE(film, nullptr);
    for (int32_t t = 0; t < 5; ++t) xfilm_Update_Films(t);  // must end, and read nothing outside
    VarnelFilmObject* object = xfilm_Get_Film_Object(film, 0);
    uint8_t* script = xfilm_Object_Script(object);
    EXPECT_EQ(xfilm_Is_Film_Next_Frame(object, script), 1);
    EXPECT_EQ(xfilm_Step_Film_Frame(object, script), nullptr);
    // Entry 1 was never changed by the damaged record.
    EXPECT_EQ(xpal_Compare_Dest_Pal_Color(1, 1, 9, 9, 9), 0);
  }
}

TEST_F(Films, PlaysASyntheticFilmThroughTheHost) {
  // A palette object shows its palette at frame 0; the view turns entry 3
  // red at frame 2 and fades to black with a pending full fade at frame 4.
  FilmScript palette;
  palette.Stamp(0).Record(15, {}).End();
  FilmScript view;
  view.Stamp(0).Stamp(2).ByteRecord(16, {3, 3, 63, 0, 0}).Stamp(4).Record(17, {}).ByteRecord(18, {1, 0, 5}).End();
  VrfWriter vrf;
  vrf.Add("FILM", "intro", FilmBuilder(6).Object("PLTT", "colours", 4, palette).Object("VIEW", "v", 2, view).Build())
      .Add("PLTT", "colours", PlttBuilder(0, 3).Colour(4, 8, 12).Colour(40, 40, 40).Colour(80, 80, 80)
                                  .Colour(252, 252, 252).Build());
  VarnelResFile* library = Open(vrf);
  VarnelFilm* film = xfilm_Res_Film(library, "intro", &kFrame, 0, 0, 0);
  ASSERT_NE(film, nullptr);
  xpal_Put_Screen_Palette();
  host_.palette_uploads.clear();

  RunViewFrames(1);
  ASSERT_EQ(host_.palette_uploads.size(), 1u);
  EXPECT_EQ(host_.palette_uploads[0].first, 0);
  EXPECT_EQ(host_.palette_uploads[0].count, 256);
  EXPECT_EQ(std::vector<uint8_t>(host_.palette_uploads[0].colours.begin(), host_.palette_uploads[0].colours.begin() + 12),
            (std::vector<uint8_t>{1, 2, 3, 10, 10, 10, 20, 20, 20, 63, 63, 63}));
  RunViewFrames(1);  // frame 1: nothing changes, nothing is sent
  EXPECT_EQ(host_.palette_uploads.size(), 1u);
  RunViewFrames(1);  // frame 2
  ASSERT_EQ(host_.palette_uploads.size(), 2u);
  EXPECT_EQ(host_.palette_uploads[1].first, 3);
  EXPECT_EQ(First(host_.palette_uploads[1]), (std::vector<uint8_t>{63, 0, 0}));
  RunViewFrames(1);  // frame 3
  RunViewFrames(1);  // frame 4: full fade type 1 (one step), palette kind 5 towards black
  VarnelFade* fade = xfade_Get_Fade();
  EXPECT_EQ(fade->full_type, 1);
  EXPECT_EQ(fade->palette_length, 1);
  // Step 0 of the fade builds factor 1 (0 is replaced): too little to change a colour.
  ASSERT_EQ(host_.palette_uploads.size(), 2u);
  RunViewFrames(1);  // frame 5: the fade reaches black
  ASSERT_EQ(host_.palette_uploads.size(), 3u);
  const uint8_t* shown = xsurface_Get_Effective_Palette();
  for (int i = 0; i < 4 * 3; ++i) EXPECT_EQ(shown[i], 0) << i;
  EXPECT_EQ(fade->palette_kind, 0);
  RunViewFrames(1);  // the end
  EXPECT_FALSE(xfilm_Is_Film_Active(film));
  EXPECT_EQ(film->current_frame, 6);
}
