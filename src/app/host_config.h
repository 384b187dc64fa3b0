// What the host asks of the engine library at start-up.
#pragma once
#include <cstddef>
#include <cstdint>

struct KsLaunchOptions;
struct OstrelInitDesc;

enum { KS_WINDOW_ICON_SIZE = 16506 };

// Fills the engine's start-up descriptor for this program.
void KsHostConfig_InitOstrel(const KsLaunchOptions* options, OstrelInitDesc* out);

// The resource folder: --resource-root as given, else "resources" beside the executable.
int KsHostConfig_ResolveResourceRoot(const KsLaunchOptions* options, char* buffer, size_t size);

// The program's window icon: a 64 x 64 BMP with an alpha channel.
const uint8_t* KsHostConfig_WindowIcon(void);
