// The yardstick of the start-up benchmark: a process that links SDL3 and
// prints a line, nothing else.
#include <SDL3/SDL.h>

#include <cstdio>

int main() {
  std::printf("SDL %d\n", SDL_GetVersion());
  return 0;
}
