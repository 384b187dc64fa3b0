#include "game98/flight/cockpit/cockpit_shell.h"

#include <cstdlib>

#include "ostrel/platform/log.h"

namespace {

const KsCockpitShell* s_shell = nullptr;

// The registered shell, every entry filled; anything less stops the program
// here, naming the call, rather than losing the player's preferences.
const KsCockpitShell& Shell(const char* call) {
  const bool filled = s_shell && s_shell->save_preferences && s_shell->rebuild_level_path;
  if (!filled) {
    Ostrel_LogError("ks.cockpit", "The cockpit's shell call '%s' was made with no shell registered", call);
    std::abort();
  }
  return *s_shell;
}

}  // namespace

void KsCockpitShell_Register(const KsCockpitShell* shell) { s_shell = shell; }
const KsCockpitShell* KsCockpitShell_Registered(void) { return s_shell; }

void KsCockpitShell_SavePreferences(void) { Shell("save_preferences").save_preferences(); }
void KsCockpitShell_RebuildLevelPath(void) { Shell("rebuild_level_path").rebuild_level_path(); }
