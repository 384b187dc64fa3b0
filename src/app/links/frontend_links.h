// The 1998 front end's tables: the shell and its screens, the shell-flight
// task, the rooms and the films.
// Each Bind sets its tables (bind) or empties them (unbind) through
// app/links/link_install; the one binder (app/game_links) calls them.
#pragma once

void KsFrontendLinks_BindShell(bool bind);
void KsFrontendLinks_BindRooms(bool bind);
void KsFrontendLinks_BindDos(bool bind);
