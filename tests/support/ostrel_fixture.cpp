/*
 * Starts and stops the engine library around a test, and diverts SDL log lines and message boxes
 * into memory. Both recorders register a static function with `this` as its user pointer; the
 * function casts that back and appends to the object, so a recorder must stay at one address until
 * its destructor unhooks it. OstrelRunning holds its recorder as a member, so boxes are already
 * hooked when SetUp starts the library.
 */
#include "support/ostrel_fixture.h"

#include <dlfcn.h>

#include <cstring>

#include "ostrel/files/vfs.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/dialog.h"
#include "ostrel/scene/scene.h"

namespace vantis_test {

namespace {

// Every test creates and destroys its own GPU device, and the Vulkan loader
// unloads the software driver each time; pinning the driver keeps its
// libraries known, so leak reports inside it can be told apart from ours.
struct PinSoftwareVulkanDriver {
  // The result is ignored: where the driver cannot be loaded, the tests simply run without the
  // pin.
  PinSoftwareVulkanDriver() { dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE); }
} g_pinSoftwareVulkanDriver;

}  // namespace

LogCapture::LogCapture() {
  SDL_GetLogOutputFunction(&previous_function_, &previous_user_);
  SDL_SetLogPriorities(SDL_LOG_PRIORITY_TRACE);
  SDL_SetLogOutputFunction(&LogCapture::Output, this);
}

LogCapture::~LogCapture() {
  // Captures may nest only if they end in reverse order, since each puts back the function it
  // found.
  SDL_SetLogOutputFunction(previous_function_, previous_user_);
  // Priorities return to SDL's defaults, not to whatever was set before the capture.
  SDL_ResetLogPriorities();
}

void LogCapture::Output(void* user, int, SDL_LogPriority priority, const char* message) {
  static_cast<LogCapture*>(user)->lines_.push_back({(int)priority, message ? message : ""});
}

bool LogCapture::Contains(const std::string& fragment) const { return Count(fragment) > 0; }

int LogCapture::Count(const std::string& fragment) const {
  int count = 0;
  // Counts matching lines, not matches: a line holding the fragment twice adds one.
  for (const Line& line : lines_) count += line.text.find(fragment) != std::string::npos;
  return count;
}

std::string LogCapture::ErrorLines() const {
  std::string errors;
  for (const Line& line : lines_)
    if (line.priority >= SDL_LOG_PRIORITY_ERROR) errors += line.text + "\n";
  return errors;
}

MessageBoxRecorder::MessageBoxRecorder() {
  Ostrel_SetMessageBoxHook(&MessageBoxRecorder::Hook, this);
  Ostrel_SetButtonBoxHook(&MessageBoxRecorder::ButtonHook, this);
}
MessageBoxRecorder::~MessageBoxRecorder() {
  // Unlike LogCapture, this restores no earlier hook; after a nested recorder ends, the outer one
  // records nothing more.
  Ostrel_SetMessageBoxHook(nullptr, nullptr);
  Ostrel_SetButtonBoxHook(nullptr, nullptr);
}

bool MessageBoxRecorder::ButtonHook(const SDL_MessageBoxData* data, int* pressed, void* user) {
  MessageBoxRecorder* self = static_cast<MessageBoxRecorder*>(user);
  Box box{data->flags, data->title ? data->title : "", data->message ? data->message : "", {}};
  for (int i = 0; i < data->numbuttons; ++i)
    box.buttons.push_back({data->buttons[i].buttonID, data->buttons[i].flags, data->buttons[i].text});
  self->boxes_.push_back(box);
  *pressed = self->answer_;
  // Overrides the scripted answer for this one box, then clears itself, so the next box gets
  // answer_ again.
  if (self->end_by_signal_) {
    self->end_by_signal_ = false;
    Ostrel_RequestQuit();
    *pressed = -1;
  }
  return true;
}

bool MessageBoxRecorder::Hook(uint32_t flags, const char* title, const char* text, void* user) {
  static_cast<MessageBoxRecorder*>(user)->boxes_.push_back({flags, title ? title : "", text ? text : "", {}});
  return true;
}

OstrelInitDesc TestInitDesc(int32_t window_width, int32_t window_height) {
  OstrelInitDesc desc;
  // Fields not set below stay zero or null.
  std::memset(&desc, 0, sizeof desc);
  desc.organisation = "Fernhollow";
  desc.application = "VantisTests";
  desc.resource_path = "resources";
  desc.shader_path = "shaders";
  desc.window_title = "Vantis test";
  desc.window_width = window_width;
  desc.window_height = window_height;
  desc.logical_width = 640;
  desc.logical_height = 480;
  desc.presentation_mode = 1;
  return desc;
}

void OstrelRunning::SetUp() {
  OstrelInitDesc desc = Desc();
  // A failed start skips the test body, but googletest still calls TearDown.
  ASSERT_EQ(Ostrel_Init(&desc), 1) << SDL_GetError();
}

void OstrelRunning::TearDown() {
  // The scene's shared white textures live on this device: release them
  // with it, or a later test (on another device or the recording backend)
  // would destroy records it never made.
  OstrelSceneInternal_ReleaseSharedTextures();
  Ostrel_Shutdown();
}

// Only overwrites the globals and releases nothing they refer to, so it is no substitute for
// Ostrel_Shutdown.
void ResetOstrelState() {
  std::memset(&g_ostrel, 0, sizeof g_ostrel);
  std::memset(&g_ostrelGpu, 0, sizeof g_ostrelGpu);
  std::memset(&g_ostrelLayers, 0, sizeof g_ostrelLayers);
  std::memset(&g_ostrelRenderStats, 0, sizeof g_ostrelRenderStats);
  std::memset(&g_ostrelVfs, 0, sizeof g_ostrelVfs);
}

}  // namespace vantis_test
