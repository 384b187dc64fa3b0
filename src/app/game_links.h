// Links the port to the game code beside it: the framework host's 1998
// display, front-end audio pump and music slots, the start-up task's
// window, display, DirectInput and media-device hooks, the input bridge's
// reach into the 1998 input layer, the palette restore,
// the display surfaces' main window, the game sound layer that opens and
// closes the music system with the port, the 1998 sound modules' links to
// it, and the music policy's CD hooks. The port cannot see the game folders, so
// the application fills these tables before the port starts and empties
// them after it stops.
#pragma once

void KsGameLinks_Install(void);
void KsGameLinks_Remove(void);
