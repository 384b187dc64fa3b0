/*
 * Filling and emptying the link tables share one Bind routine that differs only in its flag, so an
 * area added there is removed as well as installed. Each pass starts with KsLinkInstall_Begin.
 * KsGameLinks_TablesSetTwice therefore has to be asked before the next pass begins.
 */
#include "app/game_links.h"

#include "app/links/capture_links.h"
#include "app/links/dos_flight_links.h"
#include "app/links/flight_code_links.h"
#include "app/links/flight_links.h"
#include "app/links/frontend_links.h"
#include "app/links/host_links.h"
#include "app/links/link_install.h"
#include "app/links/render_links.h"
#include "app/links/replay_links.h"
#include "app/links/sound_links.h"

// The tables go in area by area, in the order the program has always set
// them, and come out in the same order.
static void Bind(bool bind) {
  KsHostLinks_Bind(bind);
  KsSoundLinks_BindModules(bind);
  KsFlightLinks_Bind(bind);
  KsReplayLinks_Bind(bind);
  KsDosFlightLinks_Bind(bind);
  KsFlightCodeLinks_Bind(bind);
  KsRenderLinks_BindSoftwareFrame(bind);
  KsCaptureLinks_BindReaders(bind);
  KsCaptureLinks_BindDosModels(bind);
  KsRenderLinks_BindDrawing(bind);
  KsRenderLinks_BindRenderer(bind);
  KsFrontendLinks_BindShell(bind);
  KsFrontendLinks_BindRooms(bind);
  KsFrontendLinks_BindDos(bind);
}

void KsGameLinks_Install(void) {
  KsLinkInstall_Begin();
  Bind(true);
}

void KsGameLinks_InstallSetup(void) {
  KsLinkInstall_Begin();
  // Only the setup links go in here; the full install binds the host links later, in a pass of its
  // own.
  KsHostLinks_BindSetup(true);
}

int KsGameLinks_TablesSetTwice(void) { return KsLinkInstall_Twice(); }

void KsGameLinks_Remove(void) {
  KsLinkInstall_Begin();
  Bind(false);
}
