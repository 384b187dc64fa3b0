// The replay's tables: the replay screen and viewer, the film save and its
// name entry, the recording files' snapshot and input spooling, and the DOS
// replay panels. Set (bind) or emptied (unbind) through app/links/link_install;
// the flight's binder (app/links/flight_links) calls it.
#pragma once

void KsReplayLinks_Bind(bool bind);
