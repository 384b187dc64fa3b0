// The framework presenting its 320x200 frames natively over the recording
// host: the canvas, the dirty lists, VGA video with native presentation and
// the surface module, as the host adapter opens them for the DOS front end.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "support/varnel_host_fake.h"
#include "varnel/host.h"
#include "varnel/xbitmap.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xio.h"
#include "varnel/xsurface.h"
#include "varnel/xvesa.h"

class NativeVgaFramework {
 public:
  // 1 when every module opened.
  int Open() {
    varnel_clear_host();
    if (varnel_set_host(host_.Table()) != 1) return 0;
    xio_Reset_Module();
    if (xcanvas_Create_Canvas_Module() != 1 || xdirty_Create_Dirty_List_Module(16) != 1) return 0;
    varnel_port_Set_Native_Vga_Presentation(1);
    if (xvesa_Create_Vesa_Module(VARNEL_MODE_VGA) != 1) return 0;
    if (!xvesa_Get_Video_Buffer()) xvesa_Set_Video_Buffer(surface_);
    if (xsurface_Create_Surface_Module() != 1) return 0;
    xcursor_Create_Cursor_Module();
    return xsurface_Uses_Native_Vga_Presentation();
  }
  void Close() {
    xcursor_Destroy_Cursor_Module();
    xsurface_Destroy_Surface_Module();
    xvesa_Destroy_VESA_Module();
    varnel_port_Set_Native_Vga_Presentation(0);
    xdirty_Destroy_Dirty_List_Module();
    xcanvas_Destroy_Canvas_Module();
    xbitmap_Reset_Logical_Screen();
    varnel_clear_host();
  }
  // Fills a rectangle of the 320x200 picture in the canvas and copies it to video.
  static void Paint(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t colour) {
    uint8_t* canvas = xcanvas_Get_Draw_Buffer();
    for (int y = top; y < bottom; ++y) std::memset(canvas + y * 640 + left, colour, (size_t)(right - left));
    VarnelRect r{top, left, bottom, right};
    xcanvas_Copy_Screen_To_Video(&r);
  }
  // One palette entry of 6-bit components, as the framework sends it to the host.
  static void Colour(int index, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t colours[3] = {r, g, b};
    varnel_host_palette_set(colours, index, 1);
  }
  static void Present() { varnel_port_Present_Platform_Video(); }
  vantis_test::VarnelHostFake& Host() { return host_; }

 private:
  vantis_test::VarnelHostFake host_;
  uint8_t surface_[640 * 480] = {};
};
