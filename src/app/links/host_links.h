// The tables the port answers with its neighbours and the 1998 code: the
// port's services, the framework host, the input bridge, the front end,
// the presentation, the start-up task, the display surfaces and the
// preferences; and the setup's dialogs, which setup needs before the rest
// is bound.
// Each Bind sets its tables (bind) or empties them (unbind) through
// app/links/link_install; the one binder (app/game_links) calls them.
#pragma once

void KsHostLinks_Bind(bool bind);
// The setup's UI (its context and dialogs) alone, for the start-up that
// comes before the whole binding; KsHostLinks_Bind sets it too.
void KsHostLinks_BindSetup(bool bind);
