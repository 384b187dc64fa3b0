// The 1998 game's volume controls over the music-system groups (0 master,
// 1 effects, 2 voices, 3 music) and the CD music volume. Without a
// music-system instance the group calls change nothing and answer 0; the
// CD music level is kept either way.
#pragma once
#include <cstdint>

struct SonaryInstance;

// The game's music-system instance (soundext_Instance), or null.
SonaryInstance* hilevel_Instance(void);

int32_t hilevel_SnSetMasterVol(int32_t volume);
int32_t hilevel_SnSetSfxVol(int32_t volume);
int32_t hilevel_SnSetVoiceVol(int32_t volume);
int32_t hilevel_SnGetMasterVol(void);
int32_t hilevel_SnGetSfxVol(void);
int32_t hilevel_SnGetVoiceVol(void);
// The level last given to hilevel_SetCdAuxVolume.
int32_t hilevel_SnGetMusicVol(void);
// Keeps `level` (0..127) and sets the CD volume to level / 16 of full, so
// every level from 16 up plays at full volume. Answers 0.
int32_t hilevel_SetCdAuxVolume(int32_t level);
