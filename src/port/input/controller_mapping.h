// The configured controller models applied to the connected controllers each
// frame: the logical flight axes, the throttle position, input actions from
// buttons, axis directions and hats queued as flight codes, two held-button
// bits, and a small menu view (two buttons, a hat, three axes) for the
// framework's joystick.
#pragma once
#include <cstdint>

#include "port/bindings/controller_options.h"

struct OstrelInputSnapshot;
struct OstrelControllerState;

void KsControllerMapping_Init(const KsControllerOptions* options);
void KsControllerMapping_Shutdown(void);
// Validated and kept until ApplyPending; invalid options are logged and
// ignored.
void KsControllerMapping_SetOptions(const KsControllerOptions* options);
void KsControllerMapping_ApplyPending(void);
// Null means no models.
void KsControllerMapping_Install(const KsControllerOptions* options);
const KsControllerOptions* KsControllerMapping_Options(void);
void KsControllerMapping_Update(const OstrelInputSnapshot* snapshot);
void KsControllerMapping_Suspend(void);
void KsControllerMapping_ReleaseCommands(void);
int KsControllerMapping_Present(void);
// Logical axes 0..2 (yaw, pitch, roll): -127..127.
int32_t KsControllerMapping_Axis(int axis);
int32_t KsControllerMapping_MenuAxis(int axis);
// Bit 0 and bit 1.
uint32_t KsControllerMapping_MenuButtons(void);
// Bits 1 up, 2 right, 4 down, 8 left.
uint32_t KsControllerMapping_MenuHat(void);
// 1 when a throttle axis was read in the last update.
int KsControllerMapping_ThrottleSample(uint16_t* position, uint32_t* generation);
uint16_t KsControllerMapping_ThrottlePosition(int32_t raw, int32_t layout, int32_t source_axis, int invert);
// Bit 0 fire, bit 1 roll / target modifier: held, or pressed since the last
// read.
uint16_t KsControllerMapping_Modifiers(void);
uint8_t KsControllerMapping_ReadKey(void);
const OstrelControllerState* KsControllerMapping_Resolve(const KsControllerModel* model,
                                                         const OstrelInputSnapshot* snapshot, uint32_t preferred);
uint32_t KsControllerMapping_AnalogInstance(const char* guid);
void KsControllerMapping_Dispatch(int action, int pressed);
