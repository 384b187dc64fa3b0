// Links the port to the game code beside it: the framework host's 1998
// display and front-end audio pump, the start-up task's window, display,
// DirectInput and media-device hooks, the palette restore, and the display
// surfaces' main window. The port cannot see the game folders, so
// the application fills these tables before the port starts and empties
// them after it stops.
#pragma once

void KsGameLinks_Install(void);
void KsGameLinks_Remove(void);
