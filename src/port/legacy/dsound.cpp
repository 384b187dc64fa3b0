/*
 * Emulates the DirectSound device, buffer, 3D control and listener interfaces on top of the Ostrel
 * audio mixer. A device keeps a list of its buffers; a buffer holds its own settings and at most
 * one mixer voice, and shares sample bytes, clip and mutex with its duplicates. Samples reach the
 * mixer in steps: Lock hands out pointers into the bytes, Unlock writes them into the clip, and
 * Play starts a voice on that clip. Settings are stored in the buffer and, where the mixer has a
 * call for it, passed on to a live voice. A buffer may outlive its device, and then its calls fail
 * until its last release frees it.
 */
#include "port/legacy/dsound.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

DSoundListener g_dsoundListener = {&g_dsoundListenerVtbl, 0, {}, {}, {}, {}, 1.0f, 1.0f, 1.0f};

namespace {

// The parameter pack takes its types from the vtable slot being filled, so one body serves slots
// with different signatures. Output arguments are left unwritten.
template <class Self, class... Args>
HRESULT Succeed(Self*, Args...) {
  return DS_OK;
}

// Bytes per frame: 2 channels of 16 bits give 4. A primary buffer keeps channels and bits at 0 and
// so gets 0 here, which is why the code that divides by this value first makes sure the buffer has
// data.
uint32_t BlockAlign(const DSoundBuffer* b) { return b->channels * b->bits / 8; }

// Holds the shared data's mutex for a scope; a buffer without data takes nothing.
class DataLock {
 public:
  explicit DataLock(const DSoundBuffer* b) : mutex_(b->data ? b->data->mutex : nullptr) {
    if (mutex_) Ostrel_MutexLock(mutex_);
  }
  ~DataLock() {
    if (mutex_) Ostrel_MutexUnlock(mutex_);
  }
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

 private:
  // Kept from the constructor, so the unlock reaches the same mutex even if the buffer's data
  // pointer has changed in between.
  OstrelMutex* mutex_;
};

// The list holds no reference in either direction: the device's count is not raised for a buffer,
// nor the buffer's for the list. The new buffer becomes the head and its prev stays null from
// calloc.
void LinkBuffer(DSoundDevice* device, DSoundBuffer* b) {
  b->device = device;
  b->next = device->buffers;
  if (device->buffers) device->buffers->prev = b;
  device->buffers = b;
}

// Does nothing for a buffer that is already out of the list, since its links and device are null.
// That matters because a buffer cut off by its device passes through here again on its own last
// release.
void UnlinkBuffer(DSoundBuffer* b) {
  if (b->prev) b->prev->next = b->next;
  else if (b->device && b->device->buffers == b) b->device->buffers = b->next;
  if (b->next) b->next->prev = b->prev;
  b->prev = b->next = nullptr;
}

void StopVoice(DSoundBuffer* b) {
  if (b->voice) Ostrel_AudioVoiceStop(b->voice);
  b->voice = 0;
}

// Lets go of everything a buffer hangs on: unlinks it from its device,
// cuts its 3D controls off, stops its voice and gives up its share of the
// data. The last buffer sharing the data frees the clip too, so a source and
// its duplicate may go in either order.
void DetachBuffer(DSoundBuffer* b) {
  UnlinkBuffer(b);
  b->device = nullptr;
  // The control records belong to their holders and are not freed here. With their buffer pointer
  // null their setters fail, and their release skips the unlinking.
  while (DSound3DBuffer* control = b->controls) {
    b->controls = control->next_control;
    control->buffer = nullptr;
    control->next_control = nullptr;
  }
  DSoundSharedData* data = b->data;
  b->data = nullptr;
  if (!data) {
    StopVoice(b);
    return;
  }
  // Locked by hand because b->data is already null and the mutex itself may be destroyed below.
  // The voice stops before the share is given up, so by the time the count reaches 0 each sharing
  // buffer has stopped its voice on the clip.
  Ostrel_MutexLock(data->mutex);
  StopVoice(b);
  if (data->lock_holder == b) data->lock_holder = nullptr;
  // The result is copied under the lock: after the unlock another holder may free the record, so
  // only the one that saw 0 may touch it again.
  const uint32_t remaining = --data->share_count;
  Ostrel_MutexUnlock(data->mutex);
  if (remaining == 0) {
    if (data->clip) Ostrel_AudioClipDestroy(data->clip);
    Ostrel_MutexDestroy(data->mutex);
    std::free(data);
  }
}

// Frees a buffer whose count reached 0; one already cut off only goes.
void DestroyBuffer(DSoundBuffer* b) {
  DetachBuffer(b);
  std::free(b);
}

// A buffer whose device went first: every call but AddRef and Release fails.
bool CutOff(const DSoundBuffer* b) { return b->device == nullptr; }

// The slots that answer success and change nothing, failing once cut off.
template <class... Args>
HRESULT BufferSucceed(DSoundBuffer* self, Args...) {
  return CutOff(self) ? KS_DSOUND_FAILED : DS_OK;
}

// The zeros from calloc are working defaults: volume 0 is full gain, pan 0 is the centre and
// frequency 0 means the buffer's own rate. On success the buffer is already in the device's list,
// so a later failure in the caller must go through DestroyBuffer and not a bare free.
DSoundBuffer* NewBuffer(DSoundDevice* device) {
  DSoundBuffer* b = static_cast<DSoundBuffer*>(std::calloc(1, sizeof(DSoundBuffer)));
  if (!b) return nullptr;
  b->lpVtbl = &g_dsoundBufferVtbl;
  b->ref_count = 1;
  b->min_distance = 1.0f;
  b->max_distance = 1e9f;
  LinkBuffer(device, b);
  return b;
}

// The shared record with the buffer's bytes behind it, filled with silence,
// and a clip of the same frames. Null on any failure.
DSoundSharedData* NewSharedData(const DSoundBuffer* b) {
  // Record and samples are one allocation, so freeing the record frees the bytes too. The buffer's
  // length, rate, channels and bits must be set before this call.
  DSoundSharedData* data = static_cast<DSoundSharedData*>(std::calloc(1, sizeof(DSoundSharedData) + b->length));
  if (!data) return nullptr;
  data->share_count = 1;
  data->bytes = reinterpret_cast<uint8_t*>(data + 1);
  // 8-bit PCM is unsigned with its midpoint at 0x80, whereas 16-bit PCM is signed and silent at 0.
  std::memset(data->bytes, b->bits == 8 ? 0x80 : 0, b->length);
  data->mutex = Ostrel_MutexCreate();
  if (data->mutex)
    data->clip = Ostrel_AudioClipCreateMutable(b->length / BlockAlign(b), (int32_t)b->rate, (int32_t)b->channels,
                                               b->bits == 8 ? OSTREL_AUDIO_FORMAT_U8 : OSTREL_AUDIO_FORMAT_S16);
  if (!data->mutex || !data->clip) {
    if (data->mutex) Ostrel_MutexDestroy(data->mutex);
    std::free(data);
    return nullptr;
  }
  return data;
}

bool FormatAccepted(const WAVEFORMATEX& f, uint32_t length) {
  if (f.wFormatTag != WAVE_FORMAT_PCM || f.nSamplesPerSec == 0) return false;
  if (f.nChannels != 1 && f.nChannels != 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  // For 16-bit stereo the block is 4, so a length of 1000 passes and 1002 is refused. The caller's
  // nBlockAlign must agree because BlockAlign later recomputes it from channels and bits.
  const uint32_t block = f.nChannels * f.wBitsPerSample / 8u;
  if (f.nBlockAlign != block) return false;
  // The length indexes the bytes and sizes the clip: a partial block at the
  // end would leave bytes that no frame holds.
  return length != 0 && length % block == 0;
}

// Forgets a voice the mixer no longer knows; true while one plays. A sound
// that ran out starts again from the beginning, also when a status query
// noticed the end first.
bool VoiceLive(DSoundBuffer* b) {
  if (!b->voice) return false;
  if (Ostrel_AudioVoiceIsPlaying(b->voice)) return true;
  b->voice = 0;
  b->position = 0;
  return false;
}

// Play and write cursors in bytes, from the mixer while a voice plays.
void Cursors(DSoundBuffer* b, uint32_t* play, uint32_t* write) {
  *play = *write = b->position;
  // Without a voice both cursors rest at the stored position, which is where the next Play starts.
  if (!b->voice) return;
  uint64_t play_frame = 0, write_frame = 0;
  // A failed query means the voice has ended, so the buffer is rewound just as VoiceLive does it.
  // Otherwise frames are turned into bytes: frame 250 of 16-bit stereo is byte 1000.
  if (!Ostrel_AudioVoiceGetCursors(b->voice, &play_frame, &write_frame)) {
    b->voice = 0;
    b->position = 0;
    *play = *write = 0;
    return;
  }
  *play = (uint32_t)(play_frame * BlockAlign(b));
  *write = (uint32_t)(write_frame * BlockAlign(b));
}

// ---------------------------------------------------------------------------
// Device

HRESULT DeviceQueryInterface(DSoundDevice*, REFIID, LPVOID* out) {
  if (out) *out = nullptr;
  return KS_DSOUND_FAILED;
}

ULONG DeviceAddRef(DSoundDevice* self) { return ++self->ref_count; }

// The last release cuts off every buffer still in the list, whatever its
// count: the buffer record stays for its holder, whose calls then fail, and
// is freed by its own last release. Freeing the records here left every
// later call and release on them reading freed memory.
ULONG DeviceRelease(DSoundDevice* self) {
  // Detaching a buffer also takes it off the list, so the loop below moves on by reading the head
  // again each time.
  if (self->ref_count > 1) return --self->ref_count;
  while (self->buffers) DetachBuffer(self->buffers);
  std::free(self);
  return 0;
}

HRESULT DeviceGetSpeakerConfig(DSoundDevice*, LPDWORD config) {
  if (config) *config = 0;
  return DS_OK;
}

// ---------------------------------------------------------------------------
// Buffer

HRESULT BufferQueryInterface(DSoundBuffer* self, REFIID iid, LPVOID* out) {
  if (!out) return KS_DSOUND_FAILED;
  *out = nullptr;
  if (CutOff(self)) return KS_DSOUND_FAILED;
  if (iid && IsEqualGUID(*iid, IID_IDirectSound3DBuffer)) {
    // Each query makes a new control with its own count, linked at the front of the buffer's list.
    // It takes no reference on the buffer, so a control can outlive it and is then cut off by
    // DetachBuffer.
    DSound3DBuffer* control = static_cast<DSound3DBuffer*>(std::calloc(1, sizeof(DSound3DBuffer)));
    if (!control) return KS_DSOUND_FAILED;
    control->lpVtbl = &g_dsound3DBufferVtbl;
    control->ref_count = 1;
    control->buffer = self;
    control->next_control = self->controls;
    self->controls = control;
    *out = control;
    return DS_OK;
  }
  if (iid && IsEqualGUID(*iid, IID_IDirectSound3DListener)) {
    // There is a single listener for all buffers and devices. Asking for it again sets its count
    // back to 1 and its factors to 1.0, while position, orientation and velocity keep their last
    // values.
    g_dsoundListener.ref_count = 1;
    g_dsoundListener.distance_factor = g_dsoundListener.rolloff_factor = g_dsoundListener.doppler_factor = 1.0f;
    *out = &g_dsoundListener;
    return DS_OK;
  }
  return KS_DSOUND_FAILED;
}

// The count is a plain integer in the record, so atomic_ref supplies the atomic step. fetch_add
// returns the old value, hence the + 1.
ULONG BufferAddRef(DSoundBuffer* self) { return std::atomic_ref<uint32_t>(self->ref_count).fetch_add(1) + 1; }

ULONG BufferRelease(DSoundBuffer* self) {
  // The new count is worked out from the value the atomic step returned and not read again, so
  // exactly one caller sees 0 and destroys the buffer.
  const uint32_t left = std::atomic_ref<uint32_t>(self->ref_count).fetch_sub(1) - 1;
  if (left == 0) DestroyBuffer(self);
  return left;
}

HRESULT BufferGetCurrentPosition(DSoundBuffer* self, LPDWORD play, LPDWORD write) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  DataLock hold(self);
  uint32_t p = 0, w = 0;
  Cursors(self, &p, &w);
  if (play) *play = p;
  if (write) *write = w;
  return DS_OK;
}

HRESULT BufferGetFormat(DSoundBuffer* self, LPWAVEFORMATEX format, DWORD size, LPDWORD written) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  // A missing or too small structure is skipped without an error, and the size is still reported
  // below, so a caller can ask for the size first.
  if (format && size >= sizeof(WAVEFORMATEX)) {
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = (WORD)self->channels;
    format->nSamplesPerSec = self->rate;
    format->nBlockAlign = (WORD)BlockAlign(self);
    format->nAvgBytesPerSec = self->rate * BlockAlign(self);
    format->wBitsPerSample = (WORD)self->bits;
    format->cbSize = 0;
  }
  if (written) *written = sizeof(WAVEFORMATEX);
  return DS_OK;
}

HRESULT BufferGetVolume(DSoundBuffer* self, LPLONG volume) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  if (volume) *volume = self->volume;
  return DS_OK;
}

HRESULT BufferGetPan(DSoundBuffer* self, LPLONG pan) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  if (pan) *pan = self->pan;
  return DS_OK;
}

HRESULT BufferGetFrequency(DSoundBuffer* self, LPDWORD frequency) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  if (frequency) *frequency = self->frequency ? self->frequency : self->rate;
  return DS_OK;
}

HRESULT BufferGetStatus(DSoundBuffer* self, LPDWORD status) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  DataLock hold(self);
  DWORD value = 0;
  // VoiceLive may clear the voice and rewind the buffer, which is why even this query holds the
  // lock. The looping flag is reported only together with playing.
  if (VoiceLive(self)) value = DSBSTATUS_PLAYING | (self->looping ? (DWORD)DSBSTATUS_LOOPING : 0u);
  if (status) *status = value;
  return DS_OK;
}

HRESULT BufferLock(DSoundBuffer* self, DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD length1, LPVOID* part2,
                   LPDWORD length2, DWORD flags) {
  DSoundSharedData* data = self->data;
  if (!data) return KS_DSOUND_FAILED;
  // The mutex covers only this call. Between Lock and Unlock it is lock_holder that keeps other
  // buffers sharing the data from locking.
  DataLock hold(self);
  // One lock per shared data: a duplicate cannot lock what its source holds.
  if (data->lock_holder || !part1 || !length1 || flags > (DSBLOCK_FROMWRITECURSOR | DSBLOCK_ENTIREBUFFER))
    return KS_DSOUND_FAILED;
  // The write cursor replaces the caller's offset. With both flags set, the range is the whole
  // ring starting at that cursor.
  if (flags & DSBLOCK_FROMWRITECURSOR) {
    uint32_t play = 0;
    Cursors(self, &play, &offset);
  }
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = self->length;
  // The caller's range indexes the bytes: an offset past the end or a size
  // beyond the buffer is refused rather than clamped.
  if (offset >= self->length || bytes < 1 || bytes > self->length) return KS_DSOUND_FAILED;
  // The range wraps at the end of the buffer. With a length of 1000, offset 800 and 300 bytes, the
  // first part is 200 bytes at 800 and the second is 100 bytes at the start. The check above keeps
  // offset below length, so the subtraction cannot wrap.
  const uint32_t first = bytes < self->length - offset ? bytes : self->length - offset;
  const uint32_t second = bytes - first;
  if (second > 0 && (!part2 || !length2)) return KS_DSOUND_FAILED;
  *part1 = data->bytes + offset;
  *length1 = first;
  if (part2) *part2 = second > 0 ? data->bytes : nullptr;
  if (length2) *length2 = second;
  // Recorded only after the last check, so a refused lock leaves nothing for Unlock to release.
  data->lock_holder = self;
  data->lock_offset = offset;
  data->lock_length1 = first;
  data->lock_length2 = second;
  return DS_OK;
}

HRESULT BufferUnlock(DSoundBuffer* self, LPVOID part1, DWORD length1, LPVOID part2, DWORD length2) {
  DSoundSharedData* data = self->data;
  if (!data) return KS_DSOUND_FAILED;
  DataLock hold(self);
  // The regions must be the ones handed out, no longer than locked: they are
  // written into the clip at the lock's offsets.
  const void* expected2 = data->lock_length2 > 0 ? data->bytes : nullptr;
  if (data->lock_holder != self || part1 != data->bytes + data->lock_offset || length1 > data->lock_length1 ||
      length2 > data->lock_length2 || part2 != expected2)
    return KS_DSOUND_FAILED;
  // The second region starts at 0 because a second part exists only when the lock wrapped. A
  // caller may pass shorter lengths than it locked, and then only those bytes are written to the
  // clip.
  const OstrelAudioClipRegion regions[2] = {{data->lock_offset, part1, length1}, {0, part2, part2 ? length2 : 0}};
  const int written = Ostrel_AudioClipWrite(data->clip, regions, 2);
  // The lock is given up even when the clip write fails. A mismatch in the check above returns
  // earlier and leaves it held, so the caller can unlock again with the right values.
  data->lock_holder = nullptr;
  return written ? DS_OK : KS_DSOUND_FAILED;
}

HRESULT BufferPlay(DSoundBuffer* self, DWORD, DWORD, DWORD flags) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  // A primary buffer has no data and no clip, so it must leave before the code below that uses
  // them. A buffer that is neither primary nor cut off has data.
  if (self->primary) return DS_OK;
  DataLock hold(self);
  const uint32_t looping = flags & DSBPLAY_LOOPING;
  if (self->voice) {
    // A playing buffer only takes the new loop mode; it does not restart.
    if (VoiceLive(self) && Ostrel_AudioVoiceSetLooping(self->voice, (int)looping)) {
      self->looping = looping;
      return DS_OK;
    }
    // Reached when the voice ended before the call or was lost while the loop mode was being set;
    // either way the sound starts over from the beginning.
    self->voice = 0;
    self->position = 0;
  }
  self->looping = looping;
  // The stored position is in bytes and the mixer counts frames: byte 4000 of 16-bit stereo is
  // frame 1000.
  const uint64_t start = self->position / BlockAlign(self);
  const float gain = DSound_GainFromVolume(self->volume);
  const float pitch = DSound_PitchFromFrequency(self->frequency, self->rate);
  // The 3D choice is made here, once per voice, so a change of mode leaves a playing voice as it
  // is. A 3D voice gets no pan, and its velocity needs a separate call once the voice exists.
  if (self->is_3d) {
    self->voice = Ostrel_AudioVoicePlay3DFrom(self->data->clip, gain, pitch, (int)looping, self->position_3d,
                                              self->min_distance, self->max_distance, start);
    if (self->voice) Ostrel_AudioVoiceSet3DVelocity(self->voice, self->velocity_3d);
  } else {
    self->voice = Ostrel_AudioVoicePlayFrom(self->data->clip, gain, DSound_PanFromPan(self->pan), pitch,
                                            (int)looping, start);
  }
  return self->voice ? DS_OK : KS_DSOUND_FAILED;
}

HRESULT BufferSetCurrentPosition(DSoundBuffer* self, DWORD position) {
  // A position past the end is refused; one inside a block starts at the block.
  if (!self->data || position >= self->length) return KS_DSOUND_FAILED;
  DataLock hold(self);
  // With 4-byte blocks, position 1003 becomes 1000, which is frame 250. If the voice turns out to
  // be gone, the position is still stored and the next Play starts there.
  const uint32_t aligned = position - position % BlockAlign(self);
  if (self->voice && !Ostrel_AudioVoiceSetPosition(self->voice, aligned / BlockAlign(self))) self->voice = 0;
  self->position = aligned;
  return DS_OK;
}

HRESULT BufferSetVolume(DSoundBuffer* self, LONG volume) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  DataLock hold(self);
  self->volume = volume;
  if (self->voice) Ostrel_AudioVoiceSetGain(self->voice, DSound_GainFromVolume(volume));
  return DS_OK;
}

HRESULT BufferSetPan(DSoundBuffer* self, LONG pan) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  DataLock hold(self);
  self->pan = pan;
  if (self->voice) Ostrel_AudioVoiceSetPan(self->voice, DSound_PanFromPan(pan));
  return DS_OK;
}

HRESULT BufferSetFrequency(DSoundBuffer* self, DWORD frequency) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  DataLock hold(self);
  // A frequency of 0 is stored as it is; it plays at pitch 1, and BufferGetFrequency reports the
  // buffer's own rate for it.
  self->frequency = frequency;
  if (self->voice) Ostrel_AudioVoiceSetPitch(self->voice, DSound_PitchFromFrequency(frequency, self->rate));
  return DS_OK;
}

HRESULT BufferStop(DSoundBuffer* self) {
  if (CutOff(self)) return KS_DSOUND_FAILED;
  DataLock hold(self);
  if (self->voice) {
    // The frame at which the voice stopped is kept as a byte offset, so the next Play resumes
    // there instead of starting over.
    self->position = (uint32_t)(Ostrel_AudioVoiceStopAndGetPosition(self->voice) * BlockAlign(self));
    self->voice = 0;
  }
  return DS_OK;
}

// ---------------------------------------------------------------------------
// 3D buffer controls and the listener

ULONG ControlAddRef(DSound3DBuffer* self) { return ++self->ref_count; }

ULONG ControlRelease(DSound3DBuffer* self) {
  if (self->ref_count > 1) return --self->ref_count;
  // Walks the links themselves rather than the records, so the first control needs no special
  // case. A control whose buffer went first has no list to leave.
  if (DSoundBuffer* b = self->buffer)
    for (DSound3DBuffer** link = &b->controls; *link; link = &(*link)->next_control)
      if (*link == self) {
        *link = self->next_control;
        break;
      }
  std::free(self);
  return 0;
}

HRESULT ControlSetMaxDistance(DSound3DBuffer* self, float distance, DWORD) {
  if (!self->buffer) return KS_DSOUND_FAILED;
  DataLock hold(self->buffer);
  // Only stored: a voice that is already playing keeps its distances, and the next 3D Play passes
  // on the new ones. The minimum distance works the same way.
  self->buffer->max_distance = distance;
  return DS_OK;
}

HRESULT ControlSetMinDistance(DSound3DBuffer* self, float distance, DWORD) {
  if (!self->buffer) return KS_DSOUND_FAILED;
  DataLock hold(self->buffer);
  self->buffer->min_distance = distance;
  return DS_OK;
}

// Mode 2 turns 3D processing off: the next Play is a plain voice with pan.
HRESULT ControlSetMode(DSound3DBuffer* self, DWORD mode, DWORD) {
  if (!self->buffer) return KS_DSOUND_FAILED;
  DataLock hold(self->buffer);
  self->buffer->is_3d = mode != DS3DMODE_DISABLE;
  return DS_OK;
}

HRESULT ControlSetPosition(DSound3DBuffer* self, float x, float y, float z, DWORD) {
  if (!self->buffer) return KS_DSOUND_FAILED;
  DSoundBuffer* b = self->buffer;
  DataLock hold(b);
  b->position_3d[0] = x;
  b->position_3d[1] = y;
  b->position_3d[2] = z;
  // Giving a position switches 3D on, even after ControlSetMode turned it off, so the next Play
  // starts a 3D voice.
  b->is_3d = 1;
  if (b->voice) Ostrel_AudioVoiceSet3DPosition(b->voice, b->position_3d);
  return DS_OK;
}

HRESULT ControlSetVelocity(DSound3DBuffer* self, float x, float y, float z, DWORD) {
  if (!self->buffer) return KS_DSOUND_FAILED;
  DSoundBuffer* b = self->buffer;
  DataLock hold(b);
  b->velocity_3d[0] = x;
  b->velocity_3d[1] = y;
  b->velocity_3d[2] = z;
  if (b->voice) Ostrel_AudioVoiceSet3DVelocity(b->voice, b->velocity_3d);
  return DS_OK;
}

ULONG ListenerAddRef(DSoundListener* self) { return ++self->ref_count; }
// The listener is a static object, so reaching 0 frees nothing, and further releases stay at 0
// instead of wrapping.
ULONG ListenerRelease(DSoundListener* self) { return self->ref_count > 0 ? --self->ref_count : 0; }

void Store3(float* to, float x, float y, float z) {
  to[0] = x;
  to[1] = y;
  to[2] = z;
}

HRESULT ListenerSetDistanceFactor(DSoundListener* self, float factor, DWORD) {
  self->distance_factor = factor;
  // The mixer takes all three factors in one call, so the two unchanged ones are sent again.
  // Factors reach it at once, whereas position, orientation and velocity wait for ListenerCommit.
  Ostrel_AudioSetDistanceModel(self->distance_factor, self->rolloff_factor, self->doppler_factor);
  return DS_OK;
}

HRESULT ListenerSetDopplerFactor(DSoundListener* self, float factor, DWORD) {
  self->doppler_factor = factor;
  Ostrel_AudioSetDistanceModel(self->distance_factor, self->rolloff_factor, self->doppler_factor);
  return DS_OK;
}

HRESULT ListenerSetOrientation(DSoundListener* self, float fx, float fy, float fz, float tx, float ty, float tz,
                               DWORD) {
  Store3(self->front, fx, fy, fz);
  Store3(self->top, tx, ty, tz);
  return DS_OK;
}

HRESULT ListenerSetPosition(DSoundListener* self, float x, float y, float z, DWORD) {
  Store3(self->position, x, y, z);
  return DS_OK;
}

HRESULT ListenerSetVelocity(DSoundListener* self, float x, float y, float z, DWORD) {
  Store3(self->velocity, x, y, z);
  return DS_OK;
}

// Hands the stored position, orientation and velocity to the mixer together. The setters only fill
// the record, and ignore their last argument, so without this call a move of the listener is not
// heard.
HRESULT ListenerCommit(DSoundListener* self) {
  OstrelAudioListener l = {};
  std::memcpy(l.position, self->position, sizeof l.position);
  std::memcpy(l.forward, self->front, sizeof l.forward);
  std::memcpy(l.up, self->top, sizeof l.up);
  std::memcpy(l.velocity, self->velocity, sizeof l.velocity);
  Ostrel_AudioSetListener(&l);
  return DS_OK;
}

}  // namespace

// Callers reach these functions by slot position, so the order has to match the interface and an
// entry may be replaced but not moved.
const IDirectSoundVtbl g_dsoundDeviceVtbl = {
    DeviceQueryInterface,
    DeviceAddRef,
    DeviceRelease,
    DSoundDevice_CreateSoundBuffer,
    Succeed,  // GetCaps
    DSoundDevice_DuplicateSoundBuffer,
    Succeed,  // SetCooperativeLevel
    Succeed,  // Compact
    DeviceGetSpeakerConfig,
    Succeed,  // SetSpeakerConfig
    Succeed,  // Initialize
};

// Lock, Unlock and SetCurrentPosition test for data instead of a device. Detaching clears both, so
// they fail on a cut-off buffer too, and also on a primary one.
const IDirectSoundBufferVtbl g_dsoundBufferVtbl = {
    BufferQueryInterface,
    BufferAddRef,
    BufferRelease,
    BufferSucceed,  // GetCaps
    BufferGetCurrentPosition,
    BufferGetFormat,
    BufferGetVolume,
    BufferGetPan,
    BufferGetFrequency,
    BufferGetStatus,
    BufferSucceed,  // Initialize
    BufferLock,
    BufferPlay,
    BufferSetCurrentPosition,
    BufferSucceed,  // SetFormat
    BufferSetVolume,
    BufferSetPan,
    BufferSetFrequency,
    BufferStop,
    BufferUnlock,
    BufferSucceed,  // Restore
};

// Slots 3 to 15 (the getters, the whole-record and cone setters) are empty.
const IDirectSound3DBufferVtbl g_dsound3DBufferVtbl = {
    nullptr,        ControlAddRef, ControlRelease, nullptr, nullptr, nullptr, nullptr,
    nullptr,        nullptr,       nullptr,        nullptr, nullptr, nullptr, nullptr,
    nullptr,        nullptr,       ControlSetMaxDistance,   ControlSetMinDistance,
    ControlSetMode, ControlSetPosition,            ControlSetVelocity,
};

const IDirectSound3DListenerVtbl g_dsoundListenerVtbl = {
    nullptr,
    ListenerAddRef,
    ListenerRelease,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    ListenerSetDistanceFactor,
    ListenerSetDopplerFactor,
    ListenerSetOrientation,
    ListenerSetPosition,
    nullptr,  // SetRolloffFactor
    ListenerSetVelocity,
    ListenerCommit,
};

// Volume is in hundredths of a decibel, and dividing by 2000 gives the exponent of an amplitude:
// -2000 (-20 dB) gives 0.1 and -600 about 0.5. From -10000 down it is silence, and values above 0
// are held at full gain.
float DSound_GainFromVolume(int32_t volume) {
  if (volume < -9999) return 0.0f;
  if (volume < 0) return (float)std::pow(10.0, volume / 2000.0);
  return 1.0f;
}

// The result runs from -1 (left) to 1 (right) and comes from how far the opposite side is turned
// down: 2000 gives 1 - 0.1 = 0.9, and -2000 gives -0.9.
float DSound_PanFromPan(int32_t pan) {
  if (pan < -9999) return -1.0f;
  if (pan > 9999) return 1.0f;
  if (pan < 0) return (float)(std::pow(10.0, pan / 2000.0) - 1.0);
  if (pan > 0) return (float)(1.0 - std::pow(10.0, -pan / 2000.0));
  return 0.0f;
}

// The pitch is a ratio of rates, so 44100 on a 22050 Hz buffer gives 2.0. A zero on either side
// gives 1.0, which leaves the speed unchanged and avoids a division by 0.
float DSound_PitchFromFrequency(uint32_t frequency, uint32_t rate) {
  return frequency != 0 && rate > 0 ? (float)frequency / (float)rate : 1.0f;
}

HRESULT DirectSoundCreate(GUID*, LPDIRECTSOUND* out, LPUNKNOWN) {
  if (!out) return KS_DSOUND_FAILED;
  DSoundDevice* device = static_cast<DSoundDevice*>(std::calloc(1, sizeof(DSoundDevice)));
  *out = device;
  if (!device) return KS_DSOUND_FAILED;
  device->lpVtbl = &g_dsoundDeviceVtbl;
  device->ref_count = 1;
  return DS_OK;
}

HRESULT DSoundDevice_CreateSoundBuffer(DSoundDevice* device, LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out,
                                       LPUNKNOWN) {
  if (!desc || !out) return KS_DSOUND_FAILED;
  *out = nullptr;
  DSoundBuffer* b = NewBuffer(device);
  if (!b) return KS_DSOUND_FAILED;
  b->length = desc->dwBufferBytes;
  b->flags = desc->dwFlags;
  // Handled before the format check because a primary buffer needs no format here and gets no
  // samples.
  if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
    b->primary = 1;
    *out = b;
    return DS_OK;
  }
  const WAVEFORMATEX* format = desc->lpwfxFormat;
  if (!format || !FormatAccepted(*format, b->length)) {
    DestroyBuffer(b);
    return KS_DSOUND_FAILED;
  }
  b->rate = format->nSamplesPerSec;
  b->channels = format->nChannels;
  b->bits = format->wBitsPerSample;
  // Comes after the format fields because NewSharedData sizes the clip from them. On failure
  // DestroyBuffer also copes with a buffer that has no data yet.
  b->data = NewSharedData(b);
  if (!b->data) {
    DestroyBuffer(b);
    return KS_DSOUND_FAILED;
  }
  b->is_3d = (desc->dwFlags & DSBCAPS_CTRL3D) ? 1 : 0;
  *out = b;
  return DS_OK;
}

HRESULT DSoundDevice_DuplicateSoundBuffer(DSoundDevice* device, LPDIRECTSOUNDBUFFER source,
                                          LPDIRECTSOUNDBUFFER* out) {
  if (!out) return KS_DSOUND_FAILED;
  *out = nullptr;
  // A buffer of another device is refused, and so is a primary one, which has no data to share.
  // After these checks the source's mutex can be taken.
  if (!source || source->device != device || !source->data) return KS_DSOUND_FAILED;
  DSoundBuffer* b = NewBuffer(device);
  if (!b) return KS_DSOUND_FAILED;
  DataLock hold(source);
  b->rate = source->rate;
  b->channels = source->channels;
  b->bits = source->bits;
  b->length = source->length;
  b->flags = source->flags;
  b->volume = source->volume;
  b->pan = source->pan;
  b->frequency = source->frequency;
  b->is_3d = source->is_3d;
  std::memcpy(b->position_3d, source->position_3d, sizeof b->position_3d);
  std::memcpy(b->velocity_3d, source->velocity_3d, sizeof b->velocity_3d);
  b->min_distance = source->min_distance;
  b->max_distance = source->max_distance;
  b->data = source->data;
  // The share is counted under the data's mutex, as DetachBuffer does when it gives one up. Voice
  // and position are not copied, so the duplicate starts silent at the beginning and plays
  // independently of its source.
  ++b->data->share_count;
  *out = b;
  return DS_OK;
}
