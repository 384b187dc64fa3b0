// The configuration section input.keyboard: reading, writing, and merging
// the player's bindings with the shipped defaults.
#pragma once
#include <cstddef>

#include "ostrel/config/config_file.h"
#include "port/bindings/keyboard_mapping.h"

// Reads input.keyboard into a sorted mapping; 1, or 0 with the message (and,
// when asked, the node it is about).
int KsKeyboardConfig_Read(const OstrelConfigFile* doc, KsKeyboardMapping* out, char* error, size_t size,
                          const OstrelConfigNode** out_node = nullptr);
// Replaces input.keyboard with one entry per action, in action order.
int KsKeyboardConfig_Write(OstrelConfigFile* doc, const KsKeyboardMapping* mapping, OstrelConfigError* err);
// When the user document has input.keyboard, writes into output the user's
// bindings plus the defaults for actions the user does not list.
int KsKeyboardConfig_Resolve(const KsKeyboardMapping* defaults, const OstrelConfigFile* user, OstrelConfigFile* output,
                             char* error, size_t size, const OstrelConfigNode** out_node = nullptr);
