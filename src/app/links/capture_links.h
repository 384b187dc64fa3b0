// What the render capture reads of the 1998 flight: its display, flight
// state, look and the battle station; and of the DOS engine: its models.
// Each Bind sets its tables (bind) or empties them (unbind) through
// app/links/link_install; the one binder (app/game_links) calls them.
#pragma once

void KsCaptureLinks_BindReaders(bool bind);
// The DOS engine's models, read by the capture's DOS assets.
void KsCaptureLinks_BindDosModels(bool bind);
