/*
 * Draws the game settings page and edits the overlay's draft in place, so a choice made in a row
 * is stored in the draft at once. The version rows offer just the editions whose installations are
 * bound, and each returns the edition it stands for after this frame's input. The page compares
 * those results with the front ends and mission profile now in use and shows a help line where a
 * choice has yet to take effect. The flight row's result also decides whether a later toggle
 * appears.
 */
#include "app/settings/game_page.h"

#include <cstring>

#include "app/settings/installation_page.h"
#include "app/settings/settings_menu.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_window.h"
#include "port/config/profile.h"
#include "port/config/settings.h"
#include "port/storage/game_version.h"
#include "port/storage/storage.h"

namespace {

// The configuration texts of the editions and their edition ids.
const char* const keys[] = {"ks93", "ks94", "ks98"};
// Parallel to keys and kFlightLabels: one position names the same edition in all three, so a
// reordering or addition must touch each of them.
const KsEditionId versions[] = {KS_EDITION_93, KS_EDITION_94, KS_EDITION_98};
const char* const kFlightLabels[] = {"Kestra 1993", "Kestra 1994", "Kestra 1998"};

// The edition a front-end text names: "ks94" the DOS front end, anything
// else (an unrecognised text too) the 1998 one.
KsEditionId FrontendEditionOf(const char* text) {
  return std::strcmp(text, "ks94") == 0 ? KS_EDITION_94 : KS_EDITION_98;
}

// A profile edition of 0 counts as the 1994 front end; another value, or no profile, counts as
// 1998.
KsEditionId RunningFrontend(void) {
  const KsFrontendProfile* profile = KsProfile_Frontend();
  return profile && profile->edition == 0 ? KS_EDITION_94 : KS_EDITION_98;
}

// A row choosing a front-end edition among the bound installations, with a
// "same as" choice in front when `same_as` is given. Returns the edition the
// row stands for.
KsEditionId VersionSelector(OstrelUiContext* ui, const char* label, char* value, size_t value_size,
                            const char* same_as) {
  // The three arrays are filled in step and have room for the "same as" choice plus two editions.
  const char* names[3];
  int32_t values[3];
  const char* choice_keys[3];
  int32_t count = 0;
  if (same_as) {
    names[count] = "Same as Cutscenes and Menus";
    choice_keys[count] = "frontend";
    // -1 marks the "same as" choice, which has no edition of its own and resolves to same_edition
    // below.
    values[count++] = -1;
  }
  if (KsStorage_HasInstallation(KS_EDITION_94)) {
    names[count] = "Kestra 1994";
    choice_keys[count] = "ks94";
    values[count++] = 1;
  }
  if (KsStorage_HasInstallation(KS_EDITION_98)) {
    names[count] = "Kestra 1998";
    choice_keys[count] = "ks98";
    values[count++] = 2;
  }
  // A text matching no offered choice leaves the row on its first one; the text itself is kept
  // until the selector reports a selection.
  int32_t selected = 0;
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(value, choice_keys[i]) == 0) selected = i;
  KsEditionId same_edition = same_as ? FrontendEditionOf(same_as) : KS_EDITION_98;
  if (count > 0 && OstrelUi_SelectorEnabled(ui, label, &selected, names, count, count >= 2) && selected >= 0 &&
      selected < count) {
    // strncpy adds no terminator when the text fills the space, hence the explicit one. The buffer
    // needs 9 bytes to hold "frontend" whole, or later comparisons would miss it.
    std::strncpy(value, choice_keys[selected], value_size - 1);
    value[value_size - 1] = '\0';
    if (values[selected] == -1) return same_edition;
    return values[selected] == 1 ? KS_EDITION_94 : KS_EDITION_98;
  }
  // Must precede the fallback, which would read "frontend" as 1998. With same_as "ks94", a stored
  // "frontend" gives KS_EDITION_94 here.
  if (same_as && std::strcmp(value, "frontend") == 0) return same_edition;
  return FrontendEditionOf(value);
}

// A narrower preference edited through the toolkit's 32-bit toggle; written
// back only when the toggle changed it.
template <typename T>
void PreferenceToggle(OstrelUiContext* ui, const char* label, T* field) {
  // The toggle writes 32 bits, so it gets a local copy; the address of a narrower field would let
  // it overwrite the neighbours.
  int32_t value = *field;
  if (OstrelUi_Toggle(ui, label, &value)) *field = (T)(value != 0);
}

// Any nonzero field shows the `on` name; a reported selection stores exactly 0 or 1.
void OffOnSelector(OstrelUiContext* ui, const char* label, const char* off, const char* on, int32_t* field) {
  const char* names[] = {off, on};
  int32_t selected = *field ? 1 : 0;
  if (OstrelUi_Selector(ui, label, &selected, names, 2)) *field = selected ? 1 : 0;
}

// The flight engine row: the editions whose installation, and the one
// their flight profile reads its missions from, are bound.
KsEditionId FlightSelector(OstrelUiContext* ui, KsSettings* draft) {
  const char* names[3];
  // Maps a row back to its position in keys and versions, since skipped editions close up the
  // list. With 1993 and 1998 offered, index is {0, 2}, and choosing row 1 stores "ks98".
  int32_t index[3];
  int32_t count = 0;
  for (int32_t i = 0; i < 3; ++i) {
    const KsFlightProfile* profile = KsProfile_Flight(versions[i]);
    if (!KsStorage_HasInstallation(versions[i]) || !profile ||
        !KsStorage_HasInstallation((KsEditionId)profile->content))
      continue;
    names[count] = kFlightLabels[i];
    index[count++] = i;
  }
  int32_t selected = 0;
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(draft->flight_version, keys[index[i]]) == 0) selected = i;
  if (count > 0 && OstrelUi_SelectorEnabled(ui, "Flight Engine", &selected, names, count, count >= 2) &&
      selected >= 0 && selected < count) {
    std::strncpy(draft->flight_version, keys[index[selected]], sizeof draft->flight_version - 1);
    draft->flight_version[sizeof draft->flight_version - 1] = '\0';
    return versions[index[selected]];
  }
  // Without a reported selection the stored text decides, even for an edition not offered; an
  // unknown text counts as 1998.
  for (int32_t i = 0; i < 3; ++i)
    if (std::strcmp(draft->flight_version, keys[i]) == 0) return versions[i];
  return KS_EDITION_98;
}

}  // namespace

void KsGamePage_Draw(OstrelUiContext* ui, const OstrelInputSnapshot* snapshot) {
  (void)snapshot;  // the installation section does not read it
  KsSettings* draft = KsSettingsMenu_Draft();
  // Returning here also skips OstrelUi_EndScroll, which is called only after a begin that
  // succeeded.
  if (!ui || !draft || !OstrelUi_BeginScroll(ui, "Game settings", KsSettingsMenu_ScrollHeight())) return;

  OstrelUi_Header(ui, "Version Selection");
  KsEditionId running = RunningFrontend();
  KsEditionId frontend =
      VersionSelector(ui, "Cutscenes and Menus", draft->frontend_version, sizeof draft->frontend_version, nullptr);
  if (frontend != running) OstrelUi_Help(ui, "Restart Vantis to use the selected cutscenes and menus.");
  // "Same as" follows the front end running now, not the one chosen above.
  KsEditionId inflight = VersionSelector(ui, "In-flight Menus", draft->inflight_version,
                                         sizeof draft->inflight_version, running == KS_EDITION_98 ? "ks98" : "ks94");
  const KsFrontendProfile* inflight_profile = KsProfile_InflightFrontend();
  KsEditionId inflight_running = inflight_profile && inflight_profile->edition == 0 ? KS_EDITION_94 : KS_EDITION_98;
  if (inflight != inflight_running)
    OstrelUi_Help(ui, "In-flight menu changes apply when you next open mission selection.");

  KsEditionId flight = FlightSelector(ui, draft);
  static const char* const kRates[] = {"Native", "Unlocked"};
  int32_t rate = draft->flight_update_rate ? 1 : 0;
  if (OstrelUi_Selector(ui, "Flight Update Rate", &rate, kRates, 2)) draft->flight_update_rate = rate;
  const KsFlightProfile* mission = KsProfile_MissionFlight();
  // Without a mission profile only the rate can raise the notice.
  if ((mission && (KsEditionId)mission->edition != flight) ||
      draft->flight_update_rate != KsProfile_MissionFlightRate())
    OstrelUi_Help(ui, "Flight engine and rate changes apply when you next open mission selection.");

  OstrelUi_Header(ui, "Startup");
  OstrelUi_Toggle(ui, "Skip intro on launch", &draft->skip_intro);

  OstrelUi_Header(ui, "Scenes and missions");
  PreferenceToggle(ui, "Show spoken text", &draft->preferences.spoken_text_enabled);
  PreferenceToggle(ui, "Show transitions", &draft->preferences.transitions_enabled);
  // Uses the edition chosen this frame, so the toggle goes as soon as 1993 is picked; the stored
  // preference is left alone.
  if (flight != KS_EDITION_93) PreferenceToggle(ui, "Classic missions", &draft->preferences.classic_missions);

  OstrelUi_Header(ui, "Flight Gameplay");
  OffOnSelector(ui, "Starfighter Collision Damage", "Off", "On", &draft->starfighter_collision_damage);
  OffOnSelector(ui, "Player Spacecraft", "Vulnerable", "Invulnerable", &draft->player_invulnerable);
  OffOnSelector(ui, "Ammunition", "Limited", "Unlimited", &draft->unlimited_ammunition);
  OffOnSelector(ui, "Laser Convergence", "Off", "On", &draft->laser_convergence);
  // Both sides are reduced to on or off first, so differing nonzero values don't raise the notice.
  if (KsProfile_HasMission() && (KsProfile_MissionLaserConvergence() != 0) != (draft->laser_convergence != 0))
    OstrelUi_Help(ui, "Laser convergence changes apply when you next open mission selection.");

  char error[1024] = "";
  if (!KsInstallationPage_Draw(ui, draft, error, sizeof error)) KsSettingsMenu_ReportError(error);
  OstrelUi_EndScroll(ui);
}
