// The 1998 renderer's tables: the software frame and palette, the flight
// drawing, the software and Direct3D scene, models, backdrops, the target
// box; the display calls other tables share.
// Each Bind sets its tables (bind) or empties them (unbind) through
// app/links/link_install; the one binder (app/game_links) calls them.
#pragma once

void KsRenderLinks_BindSoftwareFrame(bool bind);
void KsRenderLinks_BindDrawing(bool bind);
void KsRenderLinks_BindRenderer(bool bind);
void KsRenderLinks_Flip(void);
void KsRenderLinks_CloseDirect3D(void);
