/*
 * Gives a test a blank message band and reads back what it says. The constructor copies the
 * flight's globals into members before it opens the display and clears them; the destructor copies
 * them back. The globals are shared, so two fixtures alive together must end in reverse order.
 */
#include "game98/flight/cockpit/band_fixture.h"

#include <cstring>

#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/world/fediskio.h"
#include "port/record/replay_io.h"
#include "support/software_display.h"

namespace vantis_test {

std::string BandText() {
  const KsFlightMessage& m = g_readyMessagePaneQueue[0];
  if (m.templateIndex == MSG_EMPTY) return "";
  std::string text;
  // Stops at a zero byte or after MSG_TEXT characters, so a full buffer needs no terminator. The
  // unsigned cast keeps bytes from 128 up where char is signed: 200 stays, 5 is dropped.
  for (size_t i = 0; i < MSG_TEXT && m.text[i]; ++i)
    if ((uint8_t)m.text[i] > 15) text += m.text[i];
  return text;
}


CockpitBand::CockpitBand() {
  std::memcpy(band_, g_readyMessagePaneQueue, sizeof band_);
  band_count_ = g_readyMessageQueueCount;
  std::memcpy(arguments_, g_msgArgTable, sizeof arguments_);
  std::memcpy(views_, g_hudCockpitResourceDescriptors, sizeof views_);
  recording_ = g_ReplayRecording;
  frames_ = g_ReplayFrameCount;
  buffered_ = g_ReplayBufferIndex;
  // A failed open is only recorded, so a test must check ok() before drawing.
  ok_ = OpenSoftwareFlightDisplay();
  // The recording's spool says its messages on the band and reads the
  // flight's own buffer index, as the program registers it.
  const KsReplayFormatServices format = replay_RecordingFormat();
  KsReplayFormat_SetServices(&format);
  Clear();
}

CockpitBand::~CockpitBand() {
  KsReplayFormat_SetServices(nullptr);
  CloseSoftwareFlightDisplay();
  // Copied back after the display closes, so nothing the closing writes here survives.
  std::memcpy(g_readyMessagePaneQueue, band_, sizeof band_);
  g_readyMessageQueueCount = band_count_;
  std::memcpy(g_msgArgTable, arguments_, sizeof arguments_);
  std::memcpy(g_hudCockpitResourceDescriptors, views_, sizeof views_);
  g_ReplayRecording = recording_;
  g_ReplayFrameCount = frames_;
  g_ReplayBufferIndex = buffered_;
}

// Leaves the saved copies alone, so a test may call it midway.
void CockpitBand::Clear() {
  msg_clearmessagequeue();
  std::memset(g_hudCockpitResourceDescriptors, 0, sizeof g_hudCockpitResourceDescriptors);
  g_ReplayRecording = 0;
  g_ReplayFrameCount = 0;
  g_ReplayBufferIndex = 0;
}

}  // namespace vantis_test
