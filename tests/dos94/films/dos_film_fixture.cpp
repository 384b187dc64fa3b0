#include "dos_film_fixture.h"

#include <cstring>

#include "port/session/varnel.h"
#include "varnel/xcanvas.h"
#include "varnel/xio.h"

namespace vantis_test {

int16_t g_dosEntryResult;

void DosFilmHost::SetUp() {
  FilmHost::SetUp();
  UseDosFrontend();
  VarnelDisplay_SetLowResolutionMode(1);
  g_dosEntryResult = -1;
  SetSpeed(2);
}

void DosFilmHost::TearDown() {
  SetSpeed(2);
  FilmHost::TearDown();
}

void DosFilmHost::SetSpeed(int16_t speed) { xio_Set_System_Speed(speed); }

void DosFilmHost::FillCanvas(uint8_t colour) {
  VarnelRect canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  const int pitch = xcanvas_Get_Draw_Width();
  for (int y = canvas.top; y < canvas.bottom; ++y)
    std::memset(pixels + y * pitch + canvas.left, colour, (size_t)(canvas.right - canvas.left));
}

}  // namespace vantis_test
