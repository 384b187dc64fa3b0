// Process entry. On Windows SDL's main header supplies the GUI entry, which
// hands the real command line to this function through SDL's app runner.
#include <SDL3/SDL_main.h>

#include <cstdio>

#include "app/application.h"

int main(int argc, char** argv) { return KsApplication_Main(argc, argv, stdout, stderr); }
