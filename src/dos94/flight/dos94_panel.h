// The DOS cockpit: one full-screen picture per pilot view with its own
// 64-colour cockpit palette and a mask of the pixels through which the 3D
// view shows. Loads the craft's cockpit description ("CP/%.8s.INT"), the
// shared and the craft's instrument sprites ("CP/%s.PNL") into the display
// workspace and the view files ("CP/%s.VRF"), switches the picture when the
// pilot changes view and draws the replay screen's panel. The instruments
// themselves are drawn by the simulation's panel code through the DOS
// callbacks. A missing or malformed file ends the flight through KsRun_Fail
// with a message naming the file. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  DOS94_PANEL_INT_BYTES = 1061,
  DOS94_PANEL_VIEW_FILE_BYTES = 60800,
  DOS94_PANEL_VIEWS = 20,
  DOS94_PANEL_SHARED_SPRITES = 111,
  DOS94_PANEL_REPLAY_SPRITES = 38,
  DOS94_PANEL_MASK_RUNS = 99,
};

// The cockpit is the player's craft's: the 8 characters at byte 68 of its
// definition name it. 1 when the cockpit loaded; 0 after KsRun_Fail (also
// when the player's craft has no definition).
int Dos94_panel_loadpaneldata(void);
void Dos94Panel_Free(void);
void Dos94_panel_forcenewviewdir(int view);
void Dos94_panel_dosetnewpilotview(int view);
void Dos94Panel_Replay(int film_mode);
void Dos94Panel_RestoreCraftSprites(void);

// Builds view file `file` of `size` bytes into the frame, the cockpit palette,
// the viewport and the cockpit mask; nonzero on success. (The worker of the
// view switch, open to the tests and the fuzz target.)
int Dos94Panel_DrawView(const uint8_t* file, size_t size, uint16_t width, uint16_t height, uint32_t base,
                        int mirrored);
// The bytes of the cockpit mask in use.
size_t Dos94Panel_MaskBytes(void);

// The cockpit's repair state after ion fire: when a hit on the player's
// craft finds no system left to knock out, the health becomes 0 and the
// repair timer 2 (Dos94Panel_IonExhausted); choosing a flight's object types
// clears both (Dos94Panel_ResetIonExhaustion).
extern uint16_t Dos94_ionExhaustedHealth;
extern uint16_t Dos94_ionExhaustedRepairTimer;
void Dos94Panel_IonExhausted(void);
void Dos94Panel_ResetIonExhaustion(void);
