// The framework's frame layer: the 320x200 8-bit frame the framework
// presents natively (the DOS front end and its films), shown in the classic
// rectangle as the base layer. The palette is converted to 8-bit colour only
// when it changes; the content generation follows the framework's presented
// frames, so the compositor uploads only what is new.
#pragma once
#include <cstdint>

void KsVarnelLayer_Init(void);
void KsVarnelLayer_Shutdown(void);
void KsVarnelLayer_Submit(void);

// Content generation of the last submission (0 before the first) and the
// number of palette conversions since Init.
uint32_t KsVarnelLayer_Generation(void);
uint32_t KsVarnelLayer_PaletteConversions(void);
