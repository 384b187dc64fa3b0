// The yardstick of the start-up benchmark: a process that links SDL3 and
// nothing else.
//   sdl_only            prints a line and ends;
//   sdl_only --present  opens a window, presents one frame of a light colour
//                       through SDL's GPU device (as the program presents)
//                       and keeps it up until it is closed or ended.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

namespace {

int PresentOneFrame() {
  if (!SDL_Init(SDL_INIT_VIDEO)) return 1;
  SDL_Window* window = SDL_CreateWindow("sdl_only", 640, 480, SDL_WINDOW_RESIZABLE);
  SDL_GPUDevice* device = window ? SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr) : nullptr;
  bool shown = device && SDL_ClaimWindowForGPUDevice(device, window);
  if (shown) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    SDL_GPUTexture* swapchain = nullptr;
    shown = commands && SDL_WaitAndAcquireGPUSwapchainTexture(commands, window, &swapchain, nullptr, nullptr) &&
            swapchain;
    if (shown) {
      SDL_GPUColorTargetInfo target = {};
      target.texture = swapchain;
      target.clear_color = {0.05f, 0.95f, 0.35f, 1.0f};
      target.load_op = SDL_GPU_LOADOP_CLEAR;
      target.store_op = SDL_GPU_STOREOP_STORE;
      SDL_EndGPURenderPass(SDL_BeginGPURenderPass(commands, &target, 1, nullptr));
    }
    if (commands) shown = SDL_SubmitGPUCommandBuffer(commands) && shown;
  }
  SDL_Event event;
  while (shown && SDL_WaitEvent(&event) && event.type != SDL_EVENT_QUIT) {
  }
  if (device) {
    SDL_ReleaseWindowFromGPUDevice(device, window);
    SDL_DestroyGPUDevice(device);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return shown ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--present") == 0) return PresentOneFrame();
  std::printf("SDL %d\n", SDL_GetVersion());
  return 0;
}
