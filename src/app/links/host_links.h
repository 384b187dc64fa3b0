// The tables the port answers with its neighbours and the 1998 code: the
// port's services, the framework host, the input bridge, the front end,
// the presentation, the start-up task, the display surfaces and the
// preferences.
// Each Bind sets its tables (bind) or empties them (unbind) through
// app/links/link_install; the one binder (app/game_links) calls them.
#pragma once

void KsHostLinks_Bind(bool bind);
