// A picture of built craft in the real window: drawn by the software
// rasteriser into the emulated display's back buffer through the display's
// surface lock, flipped through the primary, shown by the classic
// presentation with the DirectDraw presentation wired into its host table
// as the port wires it, and read back from the X server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic_window.h"
#include "game98/render/render_scene.h"
#include "game98/render/sw3d_setup.h"
#include "game98/render/sw3d_spanbuffer.h"
#include "support/craft_scene.h"

namespace {

// A 1998 flight in software at 640 x 480, shown in a window of that size.
class Sw3dWindow : public vantis_test::ClassicFlightWindow {};

TEST_F(Sw3dWindow, APictureOfBuiltCraftReachesTheWindow) {
  CreateFlipChain();
  if (HasFatalFailure()) return;

  // The picture, and what the back buffer holds of it.
  std::vector<uint16_t> picture(640 * 480);
  {
    vantis_test::CraftScene scene;
    ASSERT_TRUE(scene.ok());
    scene.Queue();
    sw3d_DrawVisibleFacesToSurface();
    RenderScene_UnlockBuffers();
    picture = BackBufferPicture();
  }
  int drawn = 0;
  for (uint16_t v : picture) drawn += v != 0;
  ASSERT_GT(drawn, 20000);

  std::string seen;
  const int result = PresentUntil(
      [&picture](const vantis_test::WindowImage& image, std::string* said) {
        int same = 0;
        for (int y = 0; y < 480; ++y)
          for (int x = 0; x < 640; ++x) same += vantis_test::Near(image.At(x, y), Widen565(picture[y * 640 + x]), 8);
        *said = std::to_string(same) + " of 307200 pixels as drawn";
        return same > 307200 * 99 / 100;
      },
      &seen);
  if (result < 0) GTEST_SKIP() << seen;
  EXPECT_EQ(result, 1) << "last read: " << seen;
}

}  // namespace
