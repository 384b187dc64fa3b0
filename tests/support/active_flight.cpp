/*
 * Binds placeholder installations, pins the mission, restores its timing and activates the flight,
 * where each profile step runs only if the one before returned 1; the destructor undoes this in
 * reverse.
 */
#include "support/active_flight.h"

#include <gtest/gtest.h>

#include "port/config/profile.h"
#include "port/storage/storage.h"

namespace vantis_test {

ActiveFlight::ActiveFlight(int32_t edition, int rate) {
  OstrelVfsDesc desc = {"Fernhollow", "VantisTests", roots_.path().c_str(), roots_.path().c_str(),
                        roots_.path().c_str(), nullptr};
  vfs_ = OstrelVfs_Create(&desc);
  const KsEditionId editions[3] = {KS_EDITION_93, KS_EDITION_94, KS_EDITION_98};
  OstrelVfs* use[3];
  for (int i = 0; i < 3; ++i) {
    // The earlier binding is kept even when null, so the destructor can restore exactly that.
    bound_[i] = KsStorage_InstallationVfs(editions[i]);
    use[i] = bound_[i] ? bound_[i] : vfs_;
  }
  KsStorage_BindInstallations(use[0], use[1], use[2]);
  char message[1024] = "";
  ok_ = KsProfile_PinMission(edition, message, sizeof message) == 1 &&
        KsProfile_RestoreMissionTiming((uint32_t)rate) == 1 && KsProfile_ActivateFlight(message, sizeof message) == 1;
  EXPECT_TRUE(ok_) << message;
}

ActiveFlight::~ActiveFlight() {
  KsProfile_DeactivateFlight();
  KsProfile_ReleaseMission();
  // Must precede the destroy below, because editions may still be bound to the placeholder.
  KsStorage_BindInstallations(bound_[0], bound_[1], bound_[2]);
  OstrelVfs_Destroy(vfs_);
}

}  // namespace vantis_test
