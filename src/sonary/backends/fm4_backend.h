// The FM4 back end: the General MIDI arrangement played on our FM chip by
// the FM4 driver. The music system calls it on the main thread; each call
// becomes an event in a ring that the output thread drains into the driver
// while it renders, so the driver and the chip belong to the output thread.
//
// When the ring overflows, the producer drops events until the next render,
// which drops everything still queued and starts again from a freshly reset
// chip (logged once, as a warning).
#pragma once
#include <atomic>
#include <cstdint>

#include "sonary/backends/fm4_driver.h"
#include "sonary/core/backend.h"
#include "sonary/synth/opl3.h"

enum : int32_t {
  SN_FM4_RENDER_CHUNK = 512,  // frames generated between two batches of events
  SN_FM4_WRITE_RESERVE = 64,  // chip write-buffer entries kept free while events are applied
};

struct SnFm4Backend {
  SonaryMidiBackend base;  // first: a pointer to the back end is a pointer to this
  SonaryMidiEventRing ring;
  std::atomic<int32_t> overflow_count;
  std::atomic<int32_t> reset_count;
  SnFm4Driver driver;
  SnOpl3Chip chip;
  SonaryLogFn log;
  void* log_context;
  // The output rate, 0 while closed. Read by both threads: the main thread
  // queues nothing while it is 0 and the output thread renders silence.
  // Open and close run on the main thread while no output renders through
  // the back end (the output starts after the music system opens its back
  // end and stops before the instance closes it, a terminate command
  // included): close also takes the driver back, which belongs to the
  // output thread while it renders.
  std::atomic<int32_t> rate;
  int32_t game_tones;  // replace the game's three tones after every reset
};

SonaryMidiBackend* sonary_fm4_opl3_backend_create();
// The same back end with the game's own replacement tones.
SonaryMidiBackend* sonary_fm4_opl3_kestra_backend_create();
int sonary_fm4_opl3_backend_available();
