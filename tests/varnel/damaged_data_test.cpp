// Randomly damaged libraries, palettes and films: whatever the bytes say,
// the readers refuse or stop cleanly, never read outside their data (the
// suite runs under AddressSanitizer) and leave no memory behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "varnel/xfilm.h"
#include "varnel/xpal.h"
#include "varnel/xres.h"
#include "varnel_test_fixture.h"

using vantis_test::FilmBuilder;
using vantis_test::FilmScript;
using vantis_test::PlttBuilder;
using vantis_test::VrfWriter;

namespace {

// Builds the undamaged library that every round starts from: a three-frame film with a view and a
// palette object, and a palette resource of four entries (2 to 5) with one cycle record. The
// film's palette object and the PLTT resource share the name "pal".
std::vector<uint8_t> SampleLibrary() {
  FilmScript view, palette;
  view.Stamp(0).ByteRecord(16, {1, 4, 10, 20, 30}).Stamp(1).Record(17, {}).ByteRecord(18, {2, 0, 1}).Stamp(2).End();
  palette.Stamp(0).Record(15, {}).Stamp(2).Record(15, {}).End();
  VrfWriter vrf;
  vrf.Add("FILM", "film", FilmBuilder(3).Object("VIEW", "v", 2, view).Object("PLTT", "pal", 4, palette).Build())
      .Add("PLTT", "pal", PlttBuilder(2, 5).FillRest(100, 150, 200).Cycle(70, 2, 5).Build());
  return vrf.Build();
}

}  // namespace

using DamagedData = VarnelHosted;

TEST_F(DamagedData, RandomByteDamageIsRefusedOrStoppedCleanly) {
  const std::vector<uint8_t> sample = SampleLibrary();
  // Taken before any library is opened, so each round can be checked for handles left behind.
  const int32_t baseline = xmemhdl_Count_Handles();
  // A fixed seed makes every run damage the same bytes, so a failing round number can be
  // reproduced.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after short periods, so they are dropped.
    return seed >> 8;
  };
  int opened = 0, films = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> bytes = sample;
    int changes = 1 + (int)(next() % 4);
    for (int c = 0; c < changes; ++c) bytes[next() % bytes.size()] = (uint8_t)next();
    // Rounds 0, 7, 14 and so on also lose their tail, possibly down to an empty file.
    if (round % 7 == 0) bytes.resize(next() % bytes.size());  // cut short
    host_.PutFile(0, "D.VRF", bytes);
    xerror_Clear_Varnel_Error();
    VarnelResFile* library = xres_Open_Resource("D.VRF");
    if (library) {
      opened++;
      if (VarnelPalette* p = xpal_Res_Palette(library, "pal")) {
        xpal_Start_Cycle(p);
        xpal_Cycle_Screen();
      }
      VarnelRect frame = {0, 0, 480, 640};
      if (VarnelFilm* film = xfilm_Res_Film(library, "film", &frame, 0, 0, 0)) {
        films++;
        // Runs to frame 5, past the sample film's length of 3, so updates after the end are
        // exercised too.
        for (int32_t t = 0; t < 6; ++t) {
          xfilm_Update_Films(t);
          xfade_Fade_To_Video_Palette(t, t);
        }
        (void)film;
      }
      // Films and palettes are freed through their global lists, while the library is still open;
      // the handle count below would show any that stayed.
      xfilm_Free_Films(xfilm_Ask_Film_List());
      xpal_Free_Palettes(xpal_Ask_Palette_List());
      xres_Close_Resource(library);
    }
    // Checked in refused rounds as well, so a failed open must also release what it took.
    ASSERT_EQ(xmemhdl_Count_Handles(), baseline) << "round " << round;
    ASSERT_EQ(host_.open_files, 0) << "round " << round;
  }
  // Damage in the resource data leaves the library readable: some rounds load.
  EXPECT_GT(opened, 0);
  // Without these two checks the test would pass even if every round were refused and the film
  // code never ran.
  EXPECT_GT(films, 0);
}
