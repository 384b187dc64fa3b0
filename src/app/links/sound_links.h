// The 1998 sound modules' tables, the flight music's view of the flight and
// the CD music hooks of the music policy; the music calls other tables share.
// Each Bind sets its tables (bind) or empties them (unbind) through
// app/links/link_install; the one binder (app/game_links) calls them.
#pragma once

#include <cstdint>

void KsSoundLinks_BindModules(bool bind);
void KsSoundLinks_PauseMusic(void);
void KsSoundLinks_ResumeMusic(void);
void KsSoundLinks_StopAllSounds(void);
// The music's master volume, as the flight's tables read and set it.
int16_t KsSoundLinks_MasterVolume(void);
void KsSoundLinks_SetMasterVolume(int16_t volume);
