#include "ostrel/platform/shared_library.h"

#include <SDL3/SDL.h>

#include "ostrel/platform/core.h"

int OstrelSharedLibrary_Load(const char* library, const char* file, const OstrelSharedSymbol* symbols, int count,
                             char* error, size_t error_size) {
  SDL_SharedObject* object = SDL_LoadObject(file);
  if (!object) {
    Ostrel_FormatString(error, error_size, "%s is not available: cannot load %s: %s", library, file, SDL_GetError());
    return 0;
  }
  // Resolve everything before writing any slot, so a failure leaves none half set.
  static const int kMaxSymbols = 96;
  void* found[kMaxSymbols];
  if (count > kMaxSymbols) {
    Ostrel_FormatString(error, error_size, "%s is not available: %d symbols asked, at most %d", library, count,
                        kMaxSymbols);
    SDL_UnloadObject(object);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    found[i] = (void*)SDL_LoadFunction(object, symbols[i].name);
    if (!found[i]) {
      Ostrel_FormatString(error, error_size, "%s is not available: %s has no %s", library, file, symbols[i].name);
      SDL_UnloadObject(object);
      return 0;
    }
  }
  for (int i = 0; i < count; ++i) *symbols[i].slot = found[i];
  // The object stays loaded: decoders and synthesizers on other threads may
  // use it until the process ends.
  return 1;
}
