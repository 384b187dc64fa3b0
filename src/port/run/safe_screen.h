// The failure rule's safe screens: for each front end, where the player
// goes when a screen cannot open because one of its files is missing or
// damaged. One table per front end, by scene number, written once here
// beside KsRun_FileFailure, which shows the box; every screen of both front
// ends that cannot open goes through KsSafeScreen_FileFailure.
#pragma once
#include <cstdint>

enum KsSafeScreenFrontEnd { KS_SAFE_SCREEN_98 = 0, KS_SAFE_SCREEN_DOS = 1 };

struct KsSafeScreen {
  int16_t scene;     // 0: none, the run ends
  const char* name;  // for the player ("the main menu"); null with scene 0
};

// The nearest screen that does not need the files of scene `scene`.
KsSafeScreen KsSafeScreen_Of(KsSafeScreenFrontEnd front_end, int scene);
// A file of scene `scene` that is missing or damaged (`path`, its path in
// the installation or user folder; `problem`, one sentence): the box of
// KsRun_FileFailure, which names the safe screen. Returns the safe screen's
// scene, where the caller now sends the front end; 0 when there is none and
// the run ends with exit code 1 and the box.
int16_t KsSafeScreen_FileFailure(KsSafeScreenFrontEnd front_end, int scene, const char* path, const char* problem);
