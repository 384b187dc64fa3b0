// The configuration sections input.controllers and input.gamepad_defaults.
#pragma once
#include <cstddef>

#include "ostrel/config/config_file.h"
#include "port/bindings/controller_options.h"

// Every reader stops at the first problem with its message (and, when asked,
// the node it is about).
int KsControllerConfig_ReadProfile(const OstrelConfigFile* doc, const char* path, int32_t layout,
                                   KsControllerProfile* out, char* error, size_t size,
                                   const OstrelConfigNode** out_node = nullptr);
int KsControllerConfig_Parse(const OstrelConfigFile* doc, KsControllerOptions* out, char* error, size_t size,
                             const OstrelConfigNode** out_node = nullptr);
// Replaces input.controllers with one mapping per model.
int KsControllerConfig_Write(OstrelConfigFile* doc, const KsControllerOptions* options, OstrelConfigError* err);
