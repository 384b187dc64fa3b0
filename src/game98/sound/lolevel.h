// The 1998 game's pause, stop and group-volume calls over the music-system
// instance bound to the volume controls (game98/sound/hilevel.h). Without an
// instance they change nothing and answer 0.
#pragma once
#include <cstdint>

enum : int32_t { KS_MUSIC_GROUP = 3 };

int32_t lolevel_SnStopAllSounds(void);
// Pauses the instance, then the front end's streamed audio.
int32_t lolevel_SnPause(void);
// Resumes the instance, then the front end's streamed audio.
int32_t lolevel_SnResume(void);
// Sets a group's volume (-1 asks it) and answers the music system's result;
// a music volume (group 3, 0 or more) also goes to the CD music first.
int32_t lolevel_SnSetGroupVol(int32_t group, int32_t volume);
