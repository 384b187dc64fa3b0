/*
 * Attach describes a device to SDL and keeps a heap record of it, whose address SDL hands back on
 * each rumble request. Rumble appends to that record and Rumbles reads it by instance id. Records
 * stay until the VirtualControllers object is destroyed, so rumbles can still be read after
 * Detach. The setters go through SDL's open joystick and not through the records.
 */
#include "support/virtual_controllers.h"

namespace vantis_test {

VirtualControllerDesc VirtualGamepad(const std::string& name) {
  VirtualControllerDesc desc;
  desc.name = name;
  desc.gamepad = true;
  desc.axes = SDL_GAMEPAD_AXIS_COUNT;
  desc.buttons = 15;
  // Sets one low bit for each axis; SDL defines six gamepad axes, which gives 0x3F. The button
  // mask below is 0x7FFF in the same way.
  desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
  desc.button_mask = (1u << 15) - 1;
  return desc;
}

VirtualControllerDesc VirtualStick(int axes, int buttons, int hats) {
  VirtualControllerDesc desc;
  desc.axes = axes;
  desc.buttons = buttons;
  desc.hats = hats;
  return desc;
}

VirtualControllers::VirtualControllers() { SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1"); }

VirtualControllers::~VirtualControllers() {
  SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
  // The records are still alive here, because devices_ is destroyed after this body, so the user
  // pointers given to SDL stay valid until the devices are gone.
  for (const auto& device : devices_)
    if (device->attached) SDL_DetachVirtualJoystick(device->id);
}

SDL_JoystickID VirtualControllers::Attach(const VirtualControllerDesc& desc) {
  // Held by unique_ptr so that the address given to SDL as userdata does not move when devices_
  // grows.
  auto device = std::make_unique<Device>();
  device->attached = false;
  device->name = desc.name;
  SDL_VirtualJoystickDesc virt;
  // Clears the whole struct and sets its version, so it must come before the fields are filled in.
  SDL_INIT_INTERFACE(&virt);
  virt.type = desc.gamepad ? SDL_JOYSTICK_TYPE_GAMEPAD : SDL_JOYSTICK_TYPE_UNKNOWN;
  virt.naxes = (Uint16)desc.axes;
  virt.nbuttons = (Uint16)desc.buttons;
  virt.nhats = (Uint16)desc.hats;
  virt.axis_mask = desc.axis_mask;
  virt.button_mask = desc.button_mask;
  virt.name = device->name.c_str();
  virt.userdata = device.get();
  if (desc.rumble) virt.Rumble = &VirtualControllers::Rumble;
  device->id = SDL_AttachVirtualJoystick(&virt);
  // On failure the record is freed here and never enters devices_.
  if (!device->id) return 0;
  device->attached = true;
  devices_.push_back(std::move(device));
  return devices_.back()->id;
}

void VirtualControllers::Detach(SDL_JoystickID id) {
  Device* device = Find(id);
  // An unknown id or a second Detach does nothing.
  if (!device || !device->attached) return;
  SDL_DetachVirtualJoystick(id);
  device->attached = false;
}

bool VirtualControllers::SetAxis(SDL_JoystickID id, int axis, int16_t value) {
  // SDL finds only opened joysticks by id, so a device that is attached but not open gives false
  // here, as in the two setters below.
  SDL_Joystick* joystick = SDL_GetJoystickFromID(id);
  return joystick && SDL_SetJoystickVirtualAxis(joystick, axis, value);
}

bool VirtualControllers::SetButton(SDL_JoystickID id, int button, bool down) {
  SDL_Joystick* joystick = SDL_GetJoystickFromID(id);
  return joystick && SDL_SetJoystickVirtualButton(joystick, button, down);
}

bool VirtualControllers::SetHat(SDL_JoystickID id, int hat, uint8_t bits) {
  SDL_Joystick* joystick = SDL_GetJoystickFromID(id);
  return joystick && SDL_SetJoystickVirtualHat(joystick, hat, bits);
}

// An unknown id gives a shared empty list. Otherwise the reference is to the live list, which
// grows with later rumble requests.
const std::vector<RumbleCall>& VirtualControllers::Rumbles(SDL_JoystickID id) const {
  static const std::vector<RumbleCall> kNone;
  const Device* device = Find(id);
  return device ? device->rumbles : kNone;
}

bool SDLCALL VirtualControllers::Rumble(void* user, Uint16 low, Uint16 high) {
  static_cast<Device*>(user)->rumbles.push_back({low, high});
  return true;
}

VirtualControllers::Device* VirtualControllers::Find(SDL_JoystickID id) const {
  for (const auto& device : devices_)
    if (device->id == id) return device.get();
  return nullptr;
}

}  // namespace vantis_test
