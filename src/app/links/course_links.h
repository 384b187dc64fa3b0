// The training course and the battle station: gates, their guns, the
// station's surface and its picture.
// Each Bind sets its tables (bind) or empties them (unbind) through
// app/links/link_install; the one binder (app/game_links) calls them.
#pragma once

void KsCourseLinks_Bind(bool bind);
