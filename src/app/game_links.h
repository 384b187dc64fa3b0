// The application's one binder: it fills every table through which the
// port, the game code beside it and the subsystems below reach each other
// (the port's services, the framework host, the input bridge, the front
// end, the presentation, the start-up task, the display surfaces, the
// flight session, frame, input, mode and course bonus, the 1998 sound
// modules and the music policy's CD hooks). The port cannot see the game
// folders, so the application fills these tables before the port starts and
// empties them after it stops. Each game area's tables are built in a file
// of their own (app/links), next to their neighbours. An entry left empty is
// a subsystem this program does not have yet; KsLinkTable lists every entry
// as the modules hold it.
#pragma once

void KsGameLinks_Install(void);
// The setup's UI alone, before setup runs (KsGameLinks_Install sets it too).
void KsGameLinks_InstallSetup(void);
void KsGameLinks_Remove(void);
// The tables the last pass (install or removal) set more than once; each
// is logged. 0 for a sound binding.
int KsGameLinks_TablesSetTwice(void);
