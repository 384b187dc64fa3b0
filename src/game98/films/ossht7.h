// The battle shot of the opening (scene 20): a plain film over the battle
// music that ends on a blank frame and leads to the sun shot (523), or to
// pilot registration (26) when the player skips.
#pragma once
#include <cstdint>

#include "game98/frontend/view_continuation.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelResFile;

extern VarnelFilm* g_ossht7Film;
extern VarnelActor* g_ossht7CloseActor;
extern VarnelHandle g_ossht7BufferHandle;
extern const char g_ossht7FilmName[];
extern const char g_ossht7ResourceFilename[];
extern const KsFilmFinish g_ossht7Finish;

void Ossht7_Play(ShellContext* shell);
void Ossht7_user_Close(VarnelActor* actor, int32_t view_time);
void Ossht7_end_View(int32_t view_time);
int16_t KsOssht7_RunView(VarnelResFile* library);
