// The engine library's process-wide platform state (the window, pacing,
// input and controllers, the quit and fatal-error requests) and its small
// string helpers. The library's start, frame and shutdown are in
// ostrel/lifecycle, above the areas they start.
#pragma once
#include <SDL3/SDL.h>
#include <cstddef>
#include <cstdint>

#include "ostrel/platform/controllers.h"
#include "ostrel/platform/input.h"
#include "ostrel/platform/pacing.h"
#include "ostrel/platform/window.h"

struct OstrelInitDesc {
  const char* organisation;
  const char* application;
  const char* asset_root;
  const char* resource_root;
  const char* resource_path;
  const char* shader_path;
  const char* window_title;
  const void* icon;
  uint64_t icon_size;
  int32_t window_width, window_height;
  int32_t logical_width, logical_height;
  int32_t presentation_mode;
  int32_t has_clear_color;
  float clear_color[4];
};

struct OstrelState {
  int32_t initialised;
  int32_t quit_requested;
  int32_t fatal_error_requested;
  float clear_color[4];
  char application_name[128];
  char shader_folder[1024];
  uint64_t frame_start_us;
  OstrelWindowState window;
  OstrelPacingState pacing;
  OstrelInputSnapshot input;
  OstrelControllerSlots controllers;
};

extern OstrelState g_ostrel;

enum : uint64_t { OSTREL_MAX_FRAME_DELTA_US = 250000 };

void Ostrel_RequestQuit(void);
int Ostrel_QuitRequested(void);
int Ostrel_FatalErrorRequested(void);
void Ostrel_CopyString(char* destination, size_t capacity, const char* source);
// Formats into the caller's buffer, cut to fit; nothing without a buffer.
void Ostrel_FormatString(char* destination, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Frame delta as Ostrel_BeginFrame reports it: capped at a quarter second.
uint64_t Ostrel_FrameDelta(uint64_t previous_start, uint64_t now);
