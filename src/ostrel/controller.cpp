/*
 * Translates gamepad axis and button names to indexes and back through two tables whose order
 * fixes the numbering. A name that matches nothing gives the table's size, which the index-to-name
 * functions answer with null, so a failed lookup can be passed on to them.
 */
#include "ostrel/controller.h"

#include <cstddef>

static const char* const kAxisNames[OSTREL_GAMEPAD_AXIS_COUNT] = {"leftx",  "lefty",       "rightx",
                                                                  "righty", "lefttrigger", "righttrigger"};

static const char* const kButtonNames[OSTREL_GAMEPAD_BUTTON_COUNT] = {
    "south",        "east",        "west",         "north",       "back",      "guide",    "start",
    "leftstick",    "rightstick",  "leftshoulder", "rightshoulder", "dpadup",  "dpaddown", "dpadleft",
    "dpadright",    "misc1",       "rightpaddle1", "leftpaddle1", "rightpaddle2", "leftpaddle2", "touchpad",
    "misc2",        "misc3",       "misc4",        "misc5",       "misc6"};

static int Ignored(char c) { return c == ' ' || c == '-' || c == '_'; }

static char Lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Skips separators in both strings before each comparison, so "Left-Shoulder" equals
// "leftshoulder" and trailing separators do not matter. The terminator is compared like any
// character, so a shorter name fails there. Null equals nothing, not even null.
int Ostrel_GamepadNamesEqual(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (;;) {
    while (Ignored(*a)) a++;
    while (Ignored(*b)) b++;
    if (Lower(*a) != Lower(*b)) return 0;
    if (!*a) return 1;
    a++;
    b++;
  }
}

int Ostrel_GamepadAxisFromName(const char* text) {
  for (int i = 0; i < OSTREL_GAMEPAD_AXIS_COUNT; i++)
    if (Ostrel_GamepadNamesEqual(text, kAxisNames[i])) return i;
  return OSTREL_GAMEPAD_AXIS_COUNT;
}

int Ostrel_GamepadButtonFromName(const char* text) {
  for (int i = 0; i < OSTREL_GAMEPAD_BUTTON_COUNT; i++)
    if (Ostrel_GamepadNamesEqual(text, kButtonNames[i])) return i;
  return OSTREL_GAMEPAD_BUTTON_COUNT;
}

const char* Ostrel_GamepadAxisName(int index) {
  return index >= 0 && index < OSTREL_GAMEPAD_AXIS_COUNT ? kAxisNames[index] : nullptr;
}

const char* Ostrel_GamepadButtonName(int index) {
  return index >= 0 && index < OSTREL_GAMEPAD_BUTTON_COUNT ? kButtonNames[index] : nullptr;
}
