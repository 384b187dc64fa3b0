// What the cockpit reaches of the shell above the flight code: the player's
// preferences saved when a switch in flight changes them, and the mission
// path of a course's recorded level made again for a replay's rewind. The
// program registers it once at start. A call with nothing registered is a
// binding fault: it stops the program with a message, never passes silently.
#pragma once

struct KsCockpitShell {
  void (*save_preferences)(void);
  // On a course: the mission path of the recorded level; otherwise nothing.
  void (*rebuild_level_path)(void);
};

// Puts the shell in place (the table is kept, not copied; null: none).
void KsCockpitShell_Register(const KsCockpitShell* shell);
const KsCockpitShell* KsCockpitShell_Registered(void);

void KsCockpitShell_SavePreferences(void);
void KsCockpitShell_RebuildLevelPath(void);
