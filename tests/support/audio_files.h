// Soundtrack files made at test time with the ffmpeg command-line tool.
#pragma once
#include <string>

namespace vantis_test {

struct OggTrackSpec {
  double seconds = 1.0;
  int sample_rate = 22050;
  int channels = 2;
  std::string codec = "vorbis";  // or "flac" (lossless)
  // "sine" (a 440 Hz tone) or "ramp": sample n holds RampSample(n) in every
  // channel (within the codec's loss), so tests can tell where a read starts.
  std::string signal = "sine";
};

bool MakeOggTrack(const std::string& path, const OggTrackSpec& spec = OggTrackSpec());

// The lossless ramp's value at a frame index.
inline int RampSample(long frame) { return (int)(frame % 20000) - 10000; }

}  // namespace vantis_test
