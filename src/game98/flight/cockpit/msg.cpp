/*
 * Turns a template number and its arguments into one line of text and decides whether that line
 * shows at once, waits or is dropped. A caller fills g_msgArgTable, adds free strings through
 * msg_addmessageptr and then calls msg_messageprintf, which formats, queues and draws.
 * msg_messageupdate has to run repeatedly: when the countdown set by msg_completemessage reaches
 * zero it brings up the next waiting message or blanks the band. Slot 0 of g_readyMessagePaneQueue
 * is the message on screen and the slots behind it wait in order. The craft, radio, report and
 * sighting functions are themselves such callers, each tied to fixed template numbers.
 */
#include "game98/flight/cockpit/msg.h"

#include <cstring>

#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/ks.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "port/present/hud.h"

// The position in this table is the message number used throughout, so an entry may not be
// inserted or removed. '*' takes a text argument, '&' followed by a byte 1 to 5 takes a number of
// that many digits, and a first byte of 1 makes the message lasting. Some literals are split after
// a hex escape because the next letter is itself a hex digit: "\x07" joined to "dual" would be
// read as the character 0x7D and "ual".
const char* const g_flightMessageTemplates[MSG_TEMPLATES] = {
    "",  // 0: the edition's version line, whose text the flight does not carry
    "Mission paused.  Press any key to continue",
    "Mission resumed",
    "\x05Laser cannons armed",
    "\x05Ion cannons armed",
    "\x05* launchers armed",
    "\x05* launchers set to \x07single fire",
    "\x05* launchers set to \x07" "dual fire",
    "Krell torpedo",
    "Shockfall missile",
    "\x05" "Cannons set to \x07single fire",
    "\x05" "Cannons set to \x07" "dual fire",
    "\x05" "Cannons \x07" "fire linked",
    "\x05" "Deflector shields set *",
    "\x07" "full strength forward",
    "\x07" "even strength forward and aft",
    "\x07" "full strength aft",
    "\x05Laser* \x05rate",
    "\x05Shield* \x05rate",
    " power redirected to engines at \x07maximum",
    " power redirected to engines at \x07minimum",
    "s recharging at \x07normal",
    "s recharging at \x07increased",
    "s recharging at \x07maximum",
    "\x07* \x01system is *",
    "damaged and inoperative",
    "repaired",
    "Engine",
    "Flight control",
    "Laser",
    "Ion Cannon",
    "Krell Torpedo Launcher",
    "Shockfall Missile Launcher",
    "Targeting computer",
    "Auto-ejection system",
    "Deflector shield",
    "Hyperdrive",
    "Graphics detail set to \x01* \x09level",
    "lowest",
    "low",
    "high",
    "highest",
    "\x05Preparing for hyperspace jump..",
    "\x05Hyperspace jump aborted",
    "\x05Hyperspace jump completed",
    "\x01Sensors detect \x07&\x01 \x01new \x07* \x01" "at \x07&\x02 \x01KM",
    "\x01Sensors detect \x07&\x01 \x01new \x07*s \x01" "at \x07&\x02 \x01KM",
    "                     ",
    "Congratulations! Level Completed.  Time Left:            Bonus:",
    "Bonus points awarded: &\x05",
    "\x0b" "An enemy craft is attempting missile lock, \x07should it be targeted?",
    "\x0bWarning! A missile has been launched at us, \x07should it be targeted?",
    "\x01Missile was targeted",
    "\x0cObject detected in jump path, hyperspace jump aborted",
    "Replay camera \x01on",
    "Replay camera \x01off",
    "Error! Failed to start camera",
    "Camera footage is being saved to disk",
    "\x07" "Camera footage saved",
    "\x07" "Camera film used up",
    "\x07Loading camera footage from disk",
    "No film recorded",
    "At end of film",
    "Film started",
    "Film stopped",
    "Film advance on",
    "Film advance off",
    "Film rewound to start",
    "Camera now in \x01" "FOLLOW \x09mode",
    "Camera now in \x01" "FREE \x09mode",
    "\x01Mission ends in\x07 2 \x01minutes",
    "\x01Mission ends in\x07 1 \x01minute",
    "\x01Mission time expired, hyperspace sequence begun..",
    "\x01Hangar tractor beam activated. \x07" "Do you want to end your mission?",
    "\x01Mission objectives not accomplished, return to base",
    "\x07" "Enter file name:",
    "\x0c" "File Exists! Replace it?",
    "\x07Replay clip saved",
    "\x0cReplay clip not saved",
    "\x0c" "File Error!",
    "\x05" "Engine throttle set to\x07 *",
    "no power",
    "1/3 power",
    "2/3 power",
    "full power",
    "\x05" "Combat multi-view display set to \x07* \x05mode",
    "targeting",
    "identification",
    "\x05Tessfolds opening",
    "\x05Tessfolds closing",
    "\x05Tessfolds have reached \x07* \x05position",
    "open",
    "closed",
    "\x05Transferring partial power from shields to \x07laser system",
    "\x05Transferring partial power from lasers to \x07shields",
    "\x01\x07 * * &\x01 \x01*",
    "\x01\x07 * * \x01*",
    "has entered hyperspace",
    "has been \x07" "destroyed",
    "has been \x07" "disabled",
    "has been \x07repaired",
    "has been \x07" "captured",
    "has \x07" "docked",
    "has been targeted",
    "\x07 * &\x01 \x01" "from flight group\x07 *\x01 *",
    "\x07 * * \x01*",
    "\x05* launcher empty",
    "\x05* fired",
    "\x05*s fired",
    "has entered hangar",
    "\x03Message acknowledged:\x07 * * &\x01 \x03*",
    "\x03Message acknowledged:\x07 * * \x03*",
    "heading home",
    "coming to your aid",
    "making evasive maneuver",
    "waiting for further orders",
    "proceeding with mission",
    "using designated target",
    "ignoring target",
    "reports docking operation complete",
    "\x03\x07 * * &\x01 \x03reporting in: *",
    "\x03\x07 * * \x03reporting in: *",
    "holding steady",
    "leading formation flight",
    "following in formation",
    "patrolling for enemy",
    "patrolling for escorters",
    "patrolling for transports",
    "patrolling for freighters",
    "patrolling for starships",
    "patrolling for satellites",
    "setting up for attack run",
    "attacking target",
    "doing evasive maneuver",
    "following flight leader",
    "looking for enemy to disable",
    "looking for transports to disable",
    "looking for freighters to disable",
    "looking for starships to disable",
    "flying close escort",
    "flying loose escort",
    "following close escort",
    "following loose escort",
    "looking for craft to board",
    "looking for craft to capture",
    "doing docking operation",
    "flying to rendezvous point",
    "awaiting boarding craft",
    "disabled, awaiting rescue",
    "flying home",
    "entering hangar",
    "exiting hangar",
    "entering hyperspace",
    "exiting hyperspace",
    "holding station",
    "patrolling area",
    "waiting for craft to return",
    "waiting for craft to launch",
    "waiting for docking craft",
    "awaiting further orders",
    "\x01Mission complete",
    "\x01*",
    "\x01You have ejected safely",
    "&\x01" "0000 points awarded for previous levels",
    "\x0c" "Cannot enter simulation at this point!",
    "Launcher",
    "Cannon",
    "\x0bYou have died",
    "\x0b" "Direct Hit on the Reactor Vent!!",
    "Entering hyperspace",
    "????",
    "has been identified",
    "\x03Matching speed with target",
    "\x03Trying to match speeds with target, throttle set to maximum",
    "\x03Saving film to disk.",
    "",  // 175: never used
};

// Slot 0 is on screen, and slots 1 to g_readyMessageQueueCount wait. A zeroed record names
// template 0, not MSG_EMPTY, so slot 0 counts as occupied until msg_messageinit or
// msg_clearmessagequeue marks it.
KsFlightMessage g_readyMessagePaneQueue[1 + MSG_WAITING] = {};
uint16_t g_msgArgTable[MSG_ARGUMENTS] = {};
const char* g_messageDynamicStrings[MSG_DYNAMIC_STRINGS] = {};

namespace {

// Place values by digit position; a field of width w starts at entry w - 1, which is why widths
// stop at 5.
const uint16_t kDivisors[5] = {1, 10, 100, 1000, 10000};
const uint16_t kTimerMessage = 0;
const uint16_t kTimerQuestion = 9;
const uint8_t kWarheadType = 150;
const uint16_t kUnknownGroupName = 170;

KsFlightMessage& Current(void) { return g_readyMessagePaneQueue[0]; }
// The band lies at the bottom of the flight's screen. In a DOS flight that
// is the DOS display's 320 x 200 picture while the 1998 display's surface
// keeps its own size; taken from the surface, a DOS flight's band landed at
// y 456, which the DOS engine's 16-bit screen offsets wrapped into the view.
int32_t ScreenWidth(void) { return g_flightScreenWidth; }
int32_t ScreenHeight(void) { return g_flightScreenHeight; }
// Any width other than 320 counts as the 1998 display.
bool Wide(void) { return ScreenWidth() != 320; }
int32_t BandTop(void) { return Wide() ? 456 : 190; }

// Draw work of the band: HUD pane 10 and the display's surface lock.
template <typename F>
void InBand(F draw) {
  // The pane is chosen before the lock and restored after the unlock, so the two nest. Both are
  // undone here, so `draw` must not leave by an exception.
  const int saved = KsHud_Push(MSG_HUD_PANE);
  FlightDisplay_LockSurface();
  draw();
  FlightDisplay_UnlockSurface();
  KsHud_Pop(saved);
}

void Fill(int32_t top, int32_t bottom, uint8_t colour) {
  // The fill routine takes no arguments and works from the shared bounds and background colour, so
  // both are set first. They stay changed afterwards, and text drawn next has to set its own, as
  // msg_readymessage does.
  festring_setbound(0, top, ScreenWidth(), bottom);
  g_flightTextBgColor = colour;
  g_flightFillClipRectFn();
}

void DrawChar(int32_t ch) {
  g_flightDrawCharFn(ch);
}

const char* ArgumentText(uint16_t value, const char* const* strings) {
  const char* text = nullptr;
  // The top bit tells the two kinds of argument apart: 0x8001 is dynamic string 1, while 25 is
  // template 25, "damaged and inoperative". A number outside either table, or a null string,
  // becomes an empty text and not a failure.
  if (value & MSG_DYNAMIC)
    text = (value & 0x7fff) < MSG_DYNAMIC_STRINGS ? strings[value & 0x7fff] : nullptr;
  else if (value < MSG_TEMPLATES)
    text = g_flightMessageTemplates[value];
  return text ? text : "";
}

}  // namespace

int msg_format(uint16_t index, const uint16_t* arguments, const char* const* strings, char out[MSG_TEXT]) {
  // Clearing all 80 bytes first is what terminates a text shorter than the buffer.
  std::memset(out, 0, MSG_TEXT);
  const char* source = index < MSG_TEMPLATES ? g_flightMessageTemplates[index] : "";
  size_t used = 0;
  uint32_t argument = 0;
  // Text beyond 80 characters is dropped without a sign to the caller.
  auto put = [&](char ch) {
    if (used < MSG_TEXT) out[used++] = ch;
  };
  for (const char* p = source; *p && used < MSG_TEXT; ++p) {
    if (*p == '*') {
      // Both kinds of mark draw from one running argument count, so the arguments must stand in
      // the order of the marks in the template. Past the sixteenth, the value is 0, which names
      // the empty template 0.
      const uint16_t value = argument < MSG_ARGUMENTS ? arguments[argument] : 0;
      ++argument;
      // Inserted text is copied as it stands: its colour bytes are kept, but a '*' or '&' within
      // it is not expanded.
      for (const char* t = ArgumentText(value, strings); *t && used < MSG_TEXT; ++t) put(*t);
    } else if (*p == '&' && p[1] >= 1 && p[1] <= 5) {
      // Steps over the width byte, which would otherwise be copied as a colour change. An '&'
      // without a width from 1 to 5 behind it is printed as an ordinary character.
      const int width = *++p;
      uint32_t value = argument < MSG_ARGUMENTS ? arguments[argument] : 0;
      ++argument;
      // Leading zeros become spaces so the field keeps its width, and the last digit is printed
      // even when it is zero. Width 2 gives " 7" for 7 and " 0" for 0; width 3 gives "934" for
      // 1234, since the 12 hundreds are cut to 9 and the remainder 34 follows.
      bool shown = false;
      for (int i = width - 1; i >= 0; --i) {
        const uint32_t divisor = kDivisors[i];
        uint32_t digit = value / divisor;
        if (i == width - 1 && digit > 9) digit = 9;  // too large for the field: 9 in front
        value %= divisor;
        if (i > 0 && !shown && digit == 0) {
          put(' ');
        } else {
          put(static_cast<char>('0' + digit));
          shown = true;
        }
      }
    } else {
      put(*p);
    }
  }
  // The class comes from the template's own first byte, so inserted arguments cannot change it.
  return source[0] == 1 ? 1 : 0;
}

void msg_messageinit(void) {
  InBand([] {
    festring_setlinewrap(0);
    festring_setautofill(0);
    festring_setfontsize(1);
    // The separator is the single row above the band, 189 on the DOS picture and 455 on the 1998
    // one. Later redraws start at BandTop and leave it alone, so it is drawn just here.
    const int32_t separator = BandTop() - 1;
    Fill(separator, separator + 1, 31);
    Fill(BandTop(), ScreenHeight(), 25);
    festring_settextcolor(73);
  });
  // Without this mark the first msg_messageupdate would take the zeroed slot for a message that
  // has run out. The waiting count is not reset here; msg_clearmessagequeue does that.
  Current().templateIndex = MSG_EMPTY;
}

// Sets the whole text state again for each message, because other drawing shares it and a colour
// byte in the last message may have changed the text colour. It must run inside InBand, before the
// first character.
void msg_readymessage(void) {
  festring_setfontsize(1);
  festring_setbackcolor(25);
  g_flightTextShadowEnabled = 1;
  festring_setdropcolor(64);
  festring_setbound(0, BandTop(), ScreenWidth(), ScreenHeight());
  festring_setcursor(2, BandTop() + 1);
  festring_settextcolor(73);
}

void msg_completemessage(uint8_t message_class, uint8_t last) {
  // Adds the full stop that the templates leave out, unless the text already ends in punctuation
  // or a space. `last` is the last printed character, not a colour byte.
  if (last != ' ' && last != '!' && last != ':' && last != '?') DrawChar('.');
  // Autofill is on for the line break alone; the message text is drawn with it off.
  festring_setautofill(1);
  DrawChar('\n');
  festring_setautofill(0);
  // A lasting message gets 1652 ticks. An ordinary one gets 944, or half of that, 472, when others
  // are waiting behind it.
  uint16_t ticks = 1652;
  if (message_class == 0) ticks = g_readyMessageQueueCount ? 472 : 944;
  g_flightGlobalCountdownTimers[kTimerMessage] = ticks;
  // Font size 2 is what remains selected for whatever draws text after the band.
  festring_setfontsize(2);
}

void msg_messagedisplay(void) {
  InBand([] {
    msg_readymessage();
    const KsFlightMessage& m = Current();
    // Starting from a space means a message without printable characters gets no full stop.
    uint8_t last = ' ';
    // The length test is needed because a text that fills all 80 bytes has no terminator.
    for (size_t i = 0; i < MSG_TEXT && m.text[i]; ++i) {
      const uint8_t ch = static_cast<uint8_t>(m.text[i]);
      if (ch >= 1 && ch <= 15) {
        // Colour bytes select entries 65 to 79 and take no room on the line; "\x05", for example,
        // switches to colour 69.
        festring_settextcolor(static_cast<uint16_t>(64 + ch));
      } else {
        DrawChar(ch);
        last = ch;
      }
    }
    msg_completemessage(m.messageClass, last);
  });
}

void msg_messageprintf(uint16_t index) {
  // The message is formatted before the queue is touched, so a waiting record holds finished text
  // and later changes to the argument table or dynamic strings cannot reach it.
  KsFlightMessage message = {};
  message.messageClass = static_cast<uint8_t>(msg_format(index, g_msgArgTable, g_messageDynamicStrings, message.text));
  message.templateIndex = index;
  message.clockTicks = static_cast<uint16_t>(g_missionElapsedClock.tickAccumulator);
  message.clockSeconds = g_missionElapsedClock.seconds;
  message.clockMinutes = g_missionElapsedClock.minutes;
  message.clockHours = g_missionElapsedClock.hours;
  message.formatted = 1;
  // The strings are used up by now, so the next message starts again at dynamic string 0. A caller
  // must therefore add its strings anew before every print.
  g_messageDynamicStringCursor = 0;

  KsFlightMessage& current = Current();
  // Just a lasting message on screen is protected. An ordinary one is overwritten by whatever
  // comes next and does not return, and a lasting newcomer then shows ahead of those already
  // waiting.
  if (current.templateIndex != MSG_EMPTY && current.messageClass == 1) {
    if (message.messageClass == 1) {
      // Behind the waiting ones; lost when all places are taken.
      if (g_readyMessageQueueCount < MSG_WAITING) g_readyMessagePaneQueue[1 + g_readyMessageQueueCount++] = message;
      return;
    }
    // The lasting message waits at the head and is shown again later.
    const uint16_t kept = g_readyMessageQueueCount < MSG_WAITING ? g_readyMessageQueueCount : MSG_WAITING - 1;
    std::memmove(&g_readyMessagePaneQueue[2], &g_readyMessagePaneQueue[1], kept * sizeof(KsFlightMessage));
    g_readyMessagePaneQueue[1] = current;
    g_readyMessageQueueCount = static_cast<uint16_t>(kept + 1);
  }
  // The display reads slot 0, so the record must be in place before the draw.
  current = message;
  msg_messagedisplay();
}

void msg_messageupdate(void) {
  KsFlightMessage& current = Current();
  // The test for an empty slot keeps the band from being filled again on every call once it is
  // blank.
  if (g_flightGlobalCountdownTimers[kTimerMessage] == 0 && current.templateIndex != MSG_EMPTY) {
    if (g_readyMessageQueueCount) {
      current = g_readyMessagePaneQueue[1];
      // The count drops before the move, so it equals the number of records still behind the one
      // taken: with three waiting, two move from slots 2 and 3 to 1 and 2.
      --g_readyMessageQueueCount;
      std::memmove(&g_readyMessagePaneQueue[1], &g_readyMessagePaneQueue[2],
                   g_readyMessageQueueCount * sizeof(KsFlightMessage));
      msg_messagedisplay();
    } else {
      InBand([] { Fill(BandTop(), ScreenHeight(), 25); });
      current.templateIndex = MSG_EMPTY;
    }
  }
  KsPlayerFlightState& player = g_playerFlightState;
  // A question to the player lapses when its own timer runs out. Question 1 concerns a warhead, so
  // it also lapses when the slot no longer holds an object of type 150; the slot range is tested
  // before the table is read.
  if (player.pendingQuestion) {
    bool withdraw = g_flightGlobalCountdownTimers[kTimerQuestion] == 0;
    if (player.pendingQuestion == 1) {
      const uint16_t slot = player.inboundWarheadSlot;
      if (slot >= FLIGHTOBJ_SLOTS || g_objectTable[slot].type != kWarheadType) withdraw = true;
    }
    if (withdraw) player.pendingQuestion = 0;
  }
}

// Forgets the messages without drawing. Text already on the band stays there, since
// msg_messageupdate does not blank an empty slot.
void msg_clearmessagequeue(void) {
  Current().templateIndex = MSG_EMPTY;
  g_readyMessageQueueCount = 0;
  g_messageDynamicStringCursor = 0;
}

// Stores the pointer, not the characters, so the text must stay valid until msg_messageprintf has
// run. Strings must be added in a row for one message, since printing rewinds the cursor.
void msg_addmessageptr(uint16_t argument, const char* text) {
  // The cursor stops at the last place, so a fifth string replaces the fourth, and arguments
  // naming that place then show the newer text.
  const uint16_t slot = g_messageDynamicStringCursor < MSG_DYNAMIC_STRINGS - 1 ? g_messageDynamicStringCursor
                                                                               : MSG_DYNAMIC_STRINGS - 1;
  g_messageDynamicStrings[slot] = text;
  if (argument < MSG_ARGUMENTS) g_msgArgTable[argument] = static_cast<uint16_t>(MSG_DYNAMIC | slot);
  if (g_messageDynamicStringCursor < MSG_DYNAMIC_STRINGS - 1) ++g_messageDynamicStringCursor;
}

namespace {

// The craft's type name and group name (or the unknown name) in arguments
// 0 and 1; then the number and the event, or the event alone.
void CraftArguments(const KsCraftState* craft, bool reveal, uint16_t event, uint16_t numbered, uint16_t plain) {
  // A definition outside the table gives an empty type name, so the message still appears.
  const char* type_name = craft->definition < SPECIES_CRAFT_DEFS ? spec_longname(&g_craftTypeDefs[craft->definition]) : "";
  msg_addmessageptr(0, type_name);
  const bool valid_group = craft->flightGroup < CREATE_FLIGHT_GROUPS;
  // `reveal` hides the group name alone; the type name is shown either way.
  if (reveal && valid_group)
    msg_addmessageptr(1, g_missionFlightGroups[craft->flightGroup].name);
  else
    g_msgArgTable[1] = kUnknownGroupName;
  // The number is shown just for groups of more than one craft, and then the event moves from
  // argument 2 to 3 to match the extra field in the `numbered` template. Ordinals count from 0, so
  // ordinal 2 is shown as craft 3.
  if (valid_group && g_missionFlightGroups[craft->flightGroup].craftCount > 1) {
    g_msgArgTable[2] = static_cast<uint16_t>(craft->ordinal + 1);
    g_msgArgTable[3] = event;
    msg_messageprintf(numbered);
  } else {
    g_msgArgTable[2] = event;
    msg_messageprintf(plain);
  }
}

void Voice(int32_t cue) {
  KsFlightCues_Voice(cue);
}

}  // namespace

// `slot` serves the identity test alone. Templates 95 and 96 begin with byte 1, so these events
// are lasting and queue behind one another.
void msg_craftmessage(uint16_t slot, const KsCraftState* craft, uint16_t event) {
  if (!craft) return;
  const bool reveal = user_CanRevealCraftIdentity(slot, craft) != 0;
  CraftArguments(craft, reveal, event, 95, 96);
}

void msg_radiomessage(const KsCraftState* craft, uint16_t reply) {
  if (!craft) return;
  // Replies name the sender's group without the identity test. Templates 110 and 111 begin with
  // byte 3, so a reply is ordinary and can be replaced at once.
  CraftArguments(craft, true, reply, 110, 111);
  // Cue 46 opens each spoken reply and must be requested before the cue for its content. Reply 113
  // picks one of two cues by the top bit of a random number, and replies without a case are shown
  // in silence.
  switch (reply) {
    case 112: Voice(46); break;
    case 113:
      Voice(46);
      Voice((math2_getrandom() & 0x8000) ? 47 : 48);
      break;
    case 115: Voice(46), Voice(50); break;
    case 116: Voice(46), Voice(51); break;
    case 117: Voice(46), Voice(52); break;
    case 118: Voice(46), Voice(53); break;
    default: break;
  }
}

void msg_reportmessage(const KsCraftState* craft, uint16_t state_text) {
  if (!craft) return;
  // `state_text` is a template number, used as the last argument of "reporting in".
  CraftArguments(craft, true, state_text, 120, 121);
}

void msg_reportfgcreation(uint16_t group, int32_t definition) {
  if (group >= CREATE_FLIGHT_GROUPS) return;
  const KsMissionFlightGroup& fg = g_missionFlightGroups[group];
  // Without a position (no leader in flight yet) the group is placed at the
  // world's origin.
  int32_t x = 0, y = 0, z = 0;
  // A group arriving by hyperspace is placed by its reference point, which the call leaves in the
  // g_resolvedWorld variables.
  if (fg.hyperspace) {
    create_getworldposition(CREATE_POINT_REFERENCE, group);
    x = g_resolvedWorldX, y = g_resolvedWorldY, z = g_resolvedWorldZ;
  } else {
    for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
      const KsFlightObject& object = g_objectTable[slot];
      const KsCraftState* craft = static_cast<const KsCraftState*>(object.state);
      // Looks for the group's leader, the craft whose leaderSlot is 255, and the first match
      // settles the position. Empty slots and objects without craft state are passed over before
      // the state is read.
      if (object.type == 0 || !craft || craft->flightGroup != group || craft->leaderSlot != 255) continue;
      x = object.x, y = object.y, z = object.z;
      break;
    }
  }
  const KsFlightObject* player = g_playerFlightState.object;
  const int32_t px = player ? player->x : 0, py = player ? player->y : 0, pz = player ? player->z : 0;
  // Leaves the distance from the player in g_trig2PolarDistance, which must be read before another
  // call replaces it. Without a player object the distance is measured from the origin.
  trig2_ctop(x - px, y - py, z - pz);
  const uint32_t d = static_cast<uint32_t>(g_trig2PolarDistance);
  // Scales to hundredths of a kilometre, then rounds to whole ones. A distance of 100,000 gives
  // 245, and (245 + 50) / 100 is 2; anything below 1 is reported as 1.
  uint32_t km = (((d * 161u) >> 16) + 50) / 100;
  if (km < 1) km = 1;
  g_msgArgTable[0] = fg.craftCount;
  const char* name =
      definition >= 0 && definition < (int32_t)SPECIES_CRAFT_DEFS ? spec_longname(&g_craftTypeDefs[definition]) : "";
  msg_addmessageptr(1, name);
  g_msgArgTable[2] = static_cast<uint16_t>(km);
  // Template 46 differs from 45 just by the plural s after the type name.
  msg_messageprintf(fg.craftCount == 1 ? 45 : 46);
}
