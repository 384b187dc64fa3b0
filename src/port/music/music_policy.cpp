#include "port/music/music_policy.h"

#include "ostrel/platform/log.h"
#include "port/legacy/winmm.h"
#include "port/music/midi_backend.h"
#include "port/storage/game_version.h"
#include "port/storage/storage.h"

namespace {

constexpr const char* kCategory = "ks.music";

struct MusicPolicyState {
  int cd_allowed;
  int (*cd_check)(void);  // the verdict still to be made; null once made
};
MusicPolicyState s_policy;

// The start-up's verdict, made on the first question: the soundtrack's
// check opens its tracks through the audio decoder, whose libraries (about
// a hundred) took a tenth of a second and more on the way to the first
// picture, while only a flight or the audio options ever ask.
int CdAllowed() {
  if (int (*check)(void) = s_policy.cd_check) {
    s_policy.cd_check = nullptr;
    s_policy.cd_allowed = check() ? 1 : 0;
  }
  return s_policy.cd_allowed;
}

}  // namespace

void KsMusicPolicy_Init(int (*allowed)(void)) {
  s_policy.cd_check = allowed;
  s_policy.cd_allowed = 0;
  const OstrelWinmmCdConfig config = {KsStorage_InstallationVfs(KS_EDITION_98), OSTREL_VFS_ROOT_ASSET, "MUSIC"};
  if (!OstrelWinmm_ConfigureCdAudio(&config)) KsMusicPolicy_DisableCd("Cannot configure the CD music directory");
}

int KsMusicPolicy_UsesSonary(void) { return KsMidiBackend_UsesSonary(); }

int KsMusicPolicy_CdAvailable(void) { return CdAllowed() && !KsMusicPolicy_UsesSonary() ? 1 : 0; }

void KsMusicPolicy_DisableCd(const char* reason) {
  if (CdAllowed()) Ostrel_LogWarn(kCategory, "%s; CD music disabled for this session", reason ? reason : "");
  s_policy.cd_allowed = 0;
}
