// The engine library's start, frame and shutdown: it starts and stops the
// window, the GPU backend, the audio device, the controllers and the file
// system, and begins each frame.
#pragma once
#include <cstdint>

struct OstrelInitDesc;

int Ostrel_Init(const OstrelInitDesc* desc);
void Ostrel_Shutdown(void);
uint64_t Ostrel_BeginFrame(void);
int Ostrel_PumpEvents(void);
