// Paths of this checkout and its build, for the few tests and benchmarks
// that start the program or read the source tree. The sources that use them
// get this header ahead of their own text (tests/CMakeLists.txt); the paths
// themselves are in one small source the build writes (build_paths.cpp in
// the build folder). Given to those sources as definitions, the paths made
// each of them a different compile in every clone, and the compiler cache
// compiled them anew each time: a few minutes of a clean clone's builds.
#pragma once

namespace vantis_build_paths {
extern const char* const kSourceDir;                // the checkout
extern const char* const kProgram;                  // the program's executable
extern const char* const kSyntheticInstallation;    // the synthetic installation tool
extern const char* const kRunScript;                // tools/run.sh
extern const char* const kSdlOnly;                  // the start-up benchmark's yardstick
extern const char* const kTestShaderDir;            // the shaders only tests use
}  // namespace vantis_build_paths

#define VANTIS_SOURCE_DIR (vantis_build_paths::kSourceDir)
#define VANTIS_EXE (vantis_build_paths::kProgram)
#define VANTIS_SYNTHETIC_INSTALLATION_EXE (vantis_build_paths::kSyntheticInstallation)
#define VANTIS_RUN_SCRIPT (vantis_build_paths::kRunScript)
#define VANTIS_SDL_ONLY_EXE (vantis_build_paths::kSdlOnly)
#define VANTIS_TEST_SHADER_DIR (vantis_build_paths::kTestShaderDir)
