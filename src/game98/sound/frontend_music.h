// The framework's music loader of the 1998 front end: while the interactive
// music system plays the music, each screen's piece comes from the 1994
// edition's archive of the same name in the selected arrangement; otherwise
// the screen's own library serves it.
#pragma once
#include <cstdint>

#include "varnel/xres.h"
#include "varnel/xsound.h"

// The framework host's music load and release entries.
VarnelSound* KsFrontendMusic_Load(VarnelResFile* library, const char* name);
void KsFrontendMusic_Release(VarnelSound* sound);
