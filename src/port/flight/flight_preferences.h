// The preferences' side of a running flight: the options group a recording
// carries, and the gameplay switches of the settings reaching the flight
// while it runs. What a mission takes from the preferences when it begins is
// the preferences' own (KsPreferences_BeginMission).
#pragma once

// While recording: the two option records at the flight input pointer.
void KsFlightPreferences_RecordOptions(void);
// Once per flight frame: 1 when the gameplay switches changed and were
// applied (while recording, after writing the options group).
int KsFlightPreferences_ApplyGameplay(void);
