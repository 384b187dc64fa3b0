// Soundtrack files made at test time with the ffmpeg command-line tool.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// Encodes recordings (interleaved 16-bit stereo frames at `sample_rate`) as
// Ogg Vorbis files, in one run of ffmpeg; false with a message in `error`
// when ffmpeg is not installed or fails.
bool EncodeOggRecordings(const std::vector<std::vector<int16_t>>& recordings, int sample_rate,
                         std::vector<std::string>* oggs, std::string* error);

// The lossless ramp's value at a frame index.
inline int RampSample(long frame) { return (int)(frame % 20000) - 10000; }

}  // namespace vantis_test
