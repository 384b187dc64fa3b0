// The DOS twin of the second opening film (scene 11): the 1994 film at
// 320x200 with the 1998 module's sound cues and attack music, whose swells
// and hooks follow the film's frames. Systems slower than 2 play the slow
// film over the 1998 module's two buffers (a backdrop and a moving sky).
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

struct VarnelSound;

int16_t Dos94_Intro2_Attack(ShellContext* shell);
void Dos94_Intro2_end_View(int32_t view_time);
void Dos94_Intro2_user_Music(VarnelSound* music, int32_t view_time);
