// The message band: the line at the bottom of the flight picture that tells
// the pilot what happened. Flight code asks for a message by template
// number after filling the argument table; the band formats it, shows it at
// once, queues it or lets it replace the one on screen by its class, shows
// each for a fixed time and empties itself when nothing is left. Every
// pixel it draws belongs to HUD pane 10. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/world/flight_world.h"

enum : uint32_t {
  MSG_TEMPLATES = 176,
  MSG_TEXT = 80,
  MSG_WAITING = 9,
  MSG_ARGUMENTS = 16,
  MSG_DYNAMIC_STRINGS = 4,
  MSG_HUD_PANE = 10,
  MSG_DYNAMIC = 0x8000,  // an argument that names a dynamic string
  MSG_EMPTY = 0xFFFF,    // the current slot's template when nothing is shown
};

// One formatted message (90 bytes).
struct KsFlightMessage {
  uint16_t templateIndex;
  uint16_t clockTicks;
  uint8_t clockSeconds, clockMinutes, clockHours;
  uint8_t messageClass;  // 0 ordinary, 1 lasting
  uint8_t reserved;
  uint8_t formatted;
  char text[MSG_TEXT];  // colour bytes 1 to 15 kept; no terminator when full
};
static_assert(sizeof(KsFlightMessage) == 90, "message record is 90 bytes");
static_assert(offsetof(KsFlightMessage, text) == 10, "message record layout");

extern const char* const g_flightMessageTemplates[MSG_TEMPLATES];
// The current message, then the waiting ones in order of display. The
// waiting count is g_readyMessageQueueCount.
extern KsFlightMessage g_readyMessagePaneQueue[1 + MSG_WAITING];
extern uint16_t g_msgArgTable[MSG_ARGUMENTS];
extern const char* g_messageDynamicStrings[MSG_DYNAMIC_STRINGS];

// Formats template `index` with `arguments` into `out` (80 bytes, no
// terminator when full); the class of the template.
int msg_format(uint16_t index, const uint16_t* arguments, const char* const* strings, char out[MSG_TEXT]);

void msg_messageinit(void);
void msg_messageprintf(uint16_t index);
void msg_messageupdate(void);
void msg_clearmessagequeue(void);
void msg_addmessageptr(uint16_t argument, const char* text);
void msg_readymessage(void);
void msg_messagedisplay(void);
void msg_completemessage(uint8_t message_class, uint8_t last);

void msg_craftmessage(uint16_t slot, const KsCraftState* craft, uint16_t event);
void msg_radiomessage(const KsCraftState* craft, uint16_t reply);
void msg_reportmessage(const KsCraftState* craft, uint16_t state_text);
void msg_reportfgcreation(uint16_t group, int32_t definition);
