// Input capture: the host keys and mouse buttons the game must not see
// (another owner took them, or they were already held when ownership
// changed), mirrored into the 1998 code's DirectInput keyboards, and the
// mouse capture of mouse flight with Ctrl+Alt+M to release and recapture it.
#pragma once
#include <cstdint>

struct OstrelInputSnapshot;

// Nonzero when the game must not see the key: every key above 511, every key
// while captured, withheld keys, and Tab while the renderer owns it.
int KsInputCapture_KeyBlocked(int key);
// The same without the renderer's own hold on Tab: whether a key is withheld
// from the player (captured, or held across a change of screen). The
// renderer's toggle asks this, so that its hold over the frame of a release
// does not refuse the next tap.
int KsInputCapture_KeyWithheld(int key);
void KsInputCapture_SuppressKey(int key);
void KsInputCapture_SuppressRendererTab(int flag);
// Withholds every key and button held in the snapshot until released; the
// snapshot's frame may not start mouse capture.
void KsInputCapture_BlockHeldKeys(const OstrelInputSnapshot* snapshot);
// The same for the keys and buttons already held before the snapshot's
// frame; those pressed in it stay free. For a change of owner made before
// anyone read the frame's input: its presses are the new owner's.
void KsInputCapture_BlockKeysHeldBefore(const OstrelInputSnapshot* snapshot);
// Once per tick before the input bridge's frame step, with the settings
// overlay's capture flag.
void KsInputCapture_BeginFrame(const OstrelInputSnapshot* snapshot, int capture);
// The first tick after the host clock was reset (a load, an unpause, a scene
// change), after KsInputCapture_BeginFrame: what was gathered before the
// reset is dropped and the keys held across it are withheld until released,
// while the keys pressed in this frame reach the game.
void KsInputCapture_ClockReset(const OstrelInputSnapshot* snapshot);
int KsInputCapture_IsCaptured(void);
void KsInputCapture_BlockMouseButtons(uint32_t mask);
uint32_t KsInputCapture_FilterMouseButtons(uint32_t mask);
int KsInputCapture_MouseFlightAllowed(const OstrelInputSnapshot* snapshot);
// Once per frame from the input bridge.
void KsInputCapture_UpdateMouseCapture(const OstrelInputSnapshot* snapshot, int64_t elapsed_us);
// The player released the mouse (or capture failed).
int KsInputCapture_MouseReleased(void);
void KsInputCapture_Reset(void);
