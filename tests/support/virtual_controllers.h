// Virtual game controllers through SDL's virtual joystick driver: devices
// described in a few fields, attached and detached at will, with their
// rumble requests recorded. SDL's joystick subsystem must be running.
#pragma once
#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantis_test {

struct VirtualControllerDesc {
  std::string name = "Virtual Stick";
  bool gamepad = false;  // announced to SDL as a gamepad
  int axes = 2;
  int buttons = 4;
  int hats = 0;
  uint32_t axis_mask = 0;    // gamepad axes the device has (bit = SDL axis)
  uint32_t button_mask = 0;  // gamepad buttons the device has (bit = SDL button)
  bool rumble = false;       // offers rumble
};

// A gamepad with both sticks, both triggers and the first 15 buttons.
VirtualControllerDesc VirtualGamepad(const std::string& name = "Virtual Pad");

// A plain joystick ("Virtual Stick") with the given numbers of controls.
VirtualControllerDesc VirtualStick(int axes, int buttons, int hats);

struct RumbleCall {
  uint16_t low;
  uint16_t high;
};

// While alive, SDL also delivers joystick input when no window of the
// process has focus (tests run side by side on one display).
class VirtualControllers {
 public:
  VirtualControllers();
  ~VirtualControllers();  // detaches what is still attached
  VirtualControllers(const VirtualControllers&) = delete;
  VirtualControllers& operator=(const VirtualControllers&) = delete;

  // Instance id of the new device; 0 on failure.
  SDL_JoystickID Attach(const VirtualControllerDesc& desc);
  void Detach(SDL_JoystickID id);

  // Set a control of an attached device; SDL applies the value at its next
  // joystick update (an event pump). The device must be open somewhere.
  bool SetAxis(SDL_JoystickID id, int axis, int16_t value);
  bool SetButton(SDL_JoystickID id, int button, bool down);
  bool SetHat(SDL_JoystickID id, int hat, uint8_t bits);

  // Rumble strengths the device received, oldest first.
  const std::vector<RumbleCall>& Rumbles(SDL_JoystickID id) const;

 private:
  struct Device {
    SDL_JoystickID id;
    bool attached;
    std::string name;
    std::vector<RumbleCall> rumbles;
  };
  static bool SDLCALL Rumble(void* user, Uint16 low, Uint16 high);
  Device* Find(SDL_JoystickID id) const;
  std::vector<std::unique_ptr<Device>> devices_;
};

}  // namespace vantis_test
