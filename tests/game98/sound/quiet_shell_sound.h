// The shell sound interface with every entry filled, as the program's binder
// fills it, each answering as the game sound layer does without an instance
// (a trigger context cleared by a queued clear, hooks 0 and 2 accepted). A
// test sets the entries it watches over these.
#pragma once
#include "game98/sound/soundext.h"

namespace vantis_test {

inline KsShellSoundLinks QuietShellSound() {
  KsShellSoundLinks l = {};
  l.instance = []() -> SonaryInstance* { return nullptr; };
  l.start_sound = [](VarnelSound*) { return -1; };
  l.start_sfx = [](VarnelSound*) { return -1; };
  l.start_voice = [](VarnelSound*) { return -1; };
  l.stop_sound = [](VarnelSound*) -> VarnelSound* { return nullptr; };
  l.count_instances = [](VarnelSound*) { return 0; };
  l.get_music_param = [](VarnelSound*, int16_t) { return -1; };
  l.set_trigger_context = [](VarnelSound*, int16_t) {};
  l.clear_triggers = [] { return 0; };
  l.jump_midi = [](VarnelSound*, int32_t, int32_t, int32_t) { return 0; };
  l.scan_midi = [](VarnelSound*, int32_t, int32_t, int32_t) { return 0; };
  l.set_part_enabled = [](VarnelSound*, int32_t, int32_t) { return 0; };
  l.set_hook = [](VarnelSound*, int32_t hook_class, int32_t, int32_t) { return hook_class == 0 || hook_class == 2 ? 0 : -1; };
  l.fade_volume = [](VarnelSound*, int32_t, int32_t) { return 0; };
  l.share_parts = [](VarnelSound*, VarnelSound*) -> VarnelSound* { return nullptr; };
  l.queue_trigger_command = [](int32_t type, VarnelSound*, int32_t, int32_t, int32_t) {
    if (type == -1) soundext_SetTriggerContext(nullptr, 0);
    return 0;
  };
  l.action = [](int32_t, VarnelSound*, int32_t, int32_t) { return 0; };
  l.pause = [] {};
  l.resume = [] {};
  l.stop_all = [] {};
  l.release_trigger_context = [](VarnelSound*) {};
  return l;
}

}  // namespace vantis_test
