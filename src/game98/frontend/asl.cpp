#include "game98/frontend/asl.h"

#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/session/port.h"
#include "port/session/varnel.h"
#include "varnel/xactanim.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xfade.h"
#include "varnel/xfiledir.h"
#include "varnel/xio.h"
#include "varnel/xmemhdl.h"
#include "varnel/xpal.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"

void asl_ConfigureSystemDefaults(void) { xio_Set_System_Speed(2); }

// Everything up to the video, taken down in reverse.
static void CloseBelowVideo(void) {
  xcanvas_FreeClippingScratch();
  xcanvas_Destroy_Canvas_Module();
  xdirty_Destroy_Dirty_List_Module();
  xio_Destroy_IO_Module();
  xsound_Close_Sound();
  xactdelt_Destroy_Delta_Actor_Module();
  xactanim_Destroy_Anim_Actor_Module();
  xactor_Destroy_Actor_Module();
  xres_Destroy_Resource_Module();
  xmem_Close_Memory();
}

int asl_Open_ASL(void) {
  asl_ConfigureSystemDefaults();
  // Numbering starts again only over an empty table: forgetting blocks that
  // someone still holds would leak them.
  if (xmemhdl_Count_Handles() == 0) xmemhdl_ResetHandleTables();
  xactor_Create_Actor_Module();
  xactanim_Create_Anim_Actor_Module();
  xactdelt_Create_Delta_Actor_Module();
  xsound_Open_Sound();
  xdirty_Create_Dirty_List_Module(64);
  xcanvas_Create_Canvas_Module();
  xcanvas_InitClippingScratch();
  xio_Create_IO_Module();
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  xdirty_Clear_Master_Dirty_List();
  xdirty_Dirty_Master_Rect(&bounds);
  xdirty_Set_Dirty_Merge();
  xdirty_Max_Dirty_List();
  if (KsProfile_DosFrontend()) xdirty_Set_Dirty_Disable();
  if (!KsVarnel_OpenVideo()) {
    // The front end cannot run without its video. The run ends through the
    // fatal request and the normal shutdown instead of leaving the process
    // at once.
    Ostrel_LogError("ks.frontend", "Cannot create Varnel video surfaces");
    Ostrel_RequestFatalError("Vantis", "Cannot create Varnel video surfaces");
    g_quitRequested = 1;
    CloseBelowVideo();
    return 0;
  }
  xview_Create_View_Module();
  xfade_Create_Fade_Module();
  xpal_Create_Palette_Module();
  xcursor_Create_Cursor_Module();
  xfiledir_Create_Directory_Module();
  xtimer_Often();
  return 1;
}

void asl_Close_ASL(void) {
  xfiledir_Destroy_Directory_Module();
  xcursor_Destroy_Cursor_Module();
  xpal_Destroy_Palette_Module();
  xfade_Destroy_Fade_Module();
  xview_Destroy_View_Module();
  xcanvas_FreeClippingScratch();
  KsVarnel_CloseVideo();
  CloseBelowVideo();
}
