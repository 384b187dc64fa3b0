/*
 * Builds one execute buffer at a time and hands it to the Direct3D device. A batch runs in a fixed
 * order: lock, vertices, instruction start, triangles, execute. The vertices lie at the start of
 * the buffer and the instruction stream follows directly behind them, so a later step depends on
 * the write position the earlier one left. The file-local pointers and flags carry that position,
 * the lock and any overflow from call to call, while g_d3dStateFlags and g_d3dCurTexture let a run
 * skip states the device already has.
 */
#include "game98/render/std3d_execute.h"

#include <cstring>

#include "game98/render/std3d.h"
#include "game98/render/std3d_texture.h"

int32_t g_d3dBufVertCount = 0;
int32_t g_d3dBufTriCount = 0;
Std3DTextureCacheEntry* g_d3dCurTexture = nullptr;
uint32_t g_std3DTextureFrameTag = 1;
uint8_t g_std3DFogRed = 0, g_std3DFogGreen = 0, g_std3DFogBlue = 0;
float g_std3DFogStart = 0.0f, g_std3DFogEnd = 0.0f;

namespace {

// The locked batch: its base, the start of its instructions, the write
// position and the end of the buffer.
uint8_t* g_base = nullptr;
uint8_t* g_instructions = nullptr;
uint8_t* g_write = nullptr;
uint8_t* g_end = nullptr;
bool g_locked = false;
// Set when a write did not fit: the batch is not executed.
bool g_overflow = false;
// The word the device held when the batch was locked: a batch that is not
// executed leaves the device with it.
uint32_t g_wordAtLock = 0;

// Matches no entry: the first run of every batch sends its texture handle.
Std3DTextureCacheEntry g_noTexture = {};

// Overflow is sticky: once one write fails, smaller ones after it are refused too, so the stream
// never continues behind a gap. Comparing the room left instead of advancing the pointer first
// avoids forming an address past the buffer.
bool Put(const void* data, size_t bytes) {
  if (g_overflow || (size_t)(g_end - g_write) < bytes) {
    g_overflow = true;
    return false;
  }
  std::memcpy(g_write, data, bytes);
  g_write += bytes;
  return true;
}

// `size` is the byte size of one record and `count` the number of records, so exactly size x count
// bytes of payload must follow.
void Instruction(uint8_t opcode, uint8_t size, uint16_t count) {
  const D3DINSTRUCTION header = {opcode, size, count};
  Put(&header, sizeof header);
}

// One STATERENDER instruction of `count` states.
void States(const D3DSTATE* states, uint16_t count) {
  Instruction(D3DOP_STATERENDER, sizeof(D3DSTATE), count);
  Put(states, sizeof(D3DSTATE) * count);
}

D3DSTATE State(DWORD type, DWORD value) {
  D3DSTATE state;
  state.drstRenderStateType = type;
  state.dwArg[0] = value;
  return state;
}

// Render states carry a DWORD, so a float travels as its bit pattern: 1.0f is sent as 0x3F800000,
// not as 1.
DWORD FloatBits(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

void std3D_StartScene(void) {
  if (g_d3dDevice) g_d3dDevice->lpVtbl->BeginScene(g_d3dDevice);
}

void std3D_EndScene(void) {
  if (g_d3dDevice) g_d3dDevice->lpVtbl->EndScene(g_d3dDevice);
}

int std3D_LockExecuteBuffer(void) {
  ++g_std3DTextureFrameTag;
  // Null is a valid texture value meaning untextured, so it cannot serve as "nothing sent yet": an
  // untextured first run would then keep the previous batch's handle.
  g_d3dCurTexture = &g_noTexture;
  g_d3dBufVertCount = 0;
  g_d3dBufTriCount = 0;
  g_locked = false;
  g_overflow = false;
  g_wordAtLock = g_d3dStateFlags;
  if (!g_d3dExecuteBuffer) return 0;
  D3DEXECUTEBUFFERDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = D3DDEB_BUFSIZE;
  desc.dwBufferSize = g_std3DExecBufSize;
  if (g_d3dExecuteBuffer->lpVtbl->Lock(g_d3dExecuteBuffer, &desc) != DD_OK || !desc.lpData) return 0;
  // Writes stay inside what the lock handed out and what the buffer was
  // made with, whichever is less.
  uint32_t size = desc.dwBufferSize && desc.dwBufferSize < g_std3DExecBufSize ? desc.dwBufferSize : g_std3DExecBufSize;
  g_base = g_write = g_instructions = (uint8_t*)desc.lpData;
  g_end = g_base + size;
  g_locked = true;
  return 1;
}

int std3D_AddVertices(const D3DTLVERTEX* vertices, int32_t count) {
  // Without a lock there is nothing to write into: the batch is skipped.
  if (!g_locked || count < 0 || (int64_t)g_d3dBufVertCount + count > g_std3DExecBufMaxVerts) return 0;
  const size_t bytes = (size_t)count * sizeof(D3DTLVERTEX);
  // A refusal here leaves g_overflow clear, so the batch stays usable with the vertices it already
  // holds.
  if ((size_t)(g_end - g_write) < bytes) return 0;
  // Vertices that already stand at the write position are not copied, since memcpy must not be
  // given overlapping ranges; only the position advances.
  if (count && (const uint8_t*)vertices != g_write) std::memcpy(g_write, vertices, bytes);
  g_write += bytes;
  g_d3dBufVertCount += count;
  return 1;
}

int std3D_BeginInstructions(void) {
  if (!g_locked) return 0;
  // All vertices must be in by now: the count below is fixed here, and vertices added later would
  // land inside the instruction stream.
  g_instructions = g_write;
  Instruction(D3DOP_PROCESSVERTICES, sizeof(D3DPROCESSVERTICES), 1);
  // COPY takes the vertices as already transformed and lit, which D3DTLVERTEX is, and only moves
  // them to the device.
  const D3DPROCESSVERTICES process = {D3DPROCESSVERTICES_COPY, 0, 0, (DWORD)g_d3dBufVertCount, 0};
  Put(&process, sizeof process);
  return g_overflow ? 0 : 1;
}

// The XOR with the current word picks the groups to write: going from 0x19B3 to 0x1BB3 leaves
// 0x0200, so only the four blend states go out. Without a lock the tracked word stays as it was.
uint32_t std3D_SetRenderState(uint32_t word) {
  const uint32_t current = g_d3dStateFlags;
  if (!g_locked || word == current) return word;
  const uint32_t changed = word ^ current;
  if (changed & STD3D_RS_RGB) {
    const D3DSTATE s = State(D3DRENDERSTATE_MONOENABLE, word & STD3D_RS_RGB ? 0 : 1);
    States(&s, 1);
  }
  if (changed & (STD3D_RS_ALPHA_BLEND | STD3D_RS_ALPHA_MODULATE)) {
    const bool blend = (word & (STD3D_RS_ALPHA_BLEND | STD3D_RS_ALPHA_MODULATE)) != 0;
    const D3DSTATE s[4] = {
        State(D3DRENDERSTATE_SRCBLEND, blend ? D3DBLEND_SRCALPHA : D3DBLEND_ONE),
        State(D3DRENDERSTATE_DESTBLEND, blend ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO),
        State(D3DRENDERSTATE_TEXTUREMAPBLEND,
              word & STD3D_RS_ALPHA_MODULATE ? D3DTBLEND_MODULATEALPHA : D3DTBLEND_MODULATE),
        State(D3DRENDERSTATE_ALPHABLENDENABLE, blend ? 1 : 0),
    };
    States(s, 4);
  }
  if (changed & (STD3D_RS_Z_TEST | STD3D_RS_Z_WRITE)) {
    // With the Z test off the compare function becomes ALWAYS and the Z buffer stays enabled, so
    // depth writes remain a separate choice.
    const D3DSTATE s[2] = {
        State(D3DRENDERSTATE_ZFUNC, word & STD3D_RS_Z_TEST ? std3D_CompareFunction(g_std3DZCmpMask) : D3DCMP_ALWAYS),
        State(D3DRENDERSTATE_ZWRITEENABLE, word & STD3D_RS_Z_WRITE ? 1 : 0),
    };
    States(s, 2);
  }
  if (changed & (STD3D_RS_LINEAR_MAG | STD3D_RS_LINEAR_MIN)) {
    const D3DSTATE s[2] = {
        State(D3DRENDERSTATE_TEXTUREMAG, word & STD3D_RS_LINEAR_MAG ? D3DFILTER_LINEAR : D3DFILTER_NEAREST),
        State(D3DRENDERSTATE_TEXTUREMIN, word & STD3D_RS_LINEAR_MIN ? D3DFILTER_LINEAR : D3DFILTER_NEAREST),
    };
    States(s, 2);
  }
  if (changed & STD3D_RS_FOG) {
    if (word & STD3D_RS_FOG) {
      // Colour and range are sent only when the fog bit turns on; new values set while it stays on
      // do not reach the device. Red 0x12, green 0x34 and blue 0x56 pack to 0x123456.
      const D3DSTATE s[5] = {
          State(D3DRENDERSTATE_FOGENABLE, 1),
          State(D3DRENDERSTATE_FOGCOLOR, (DWORD)g_std3DFogRed << 16 | (DWORD)g_std3DFogGreen << 8 | g_std3DFogBlue),
          State(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_LINEAR),
          State(D3DRENDERSTATE_FOGTABLESTART, FloatBits(g_std3DFogStart)),
          State(D3DRENDERSTATE_FOGTABLEEND, FloatBits(g_std3DFogEnd)),
      };
      States(s, 5);
    } else {
      const D3DSTATE s = State(D3DRENDERSTATE_FOGENABLE, 0);
      States(&s, 1);
    }
  }
  g_d3dStateFlags = word;
  return word;
}

int std3D_AddTriangles(const Std3DTriangle* triangles, int32_t count) {
  if (!g_locked || count < 0) return 0;
  int32_t i = 0;
  while (i < count) {
    const Std3DTriangle& first = triangles[i];
    // Neighbouring triangles with equal texture and flags share one instruction: textures A, A, B
    // with the same flags give counts 2 and 1. The order is kept, so callers get fewer
    // instructions by sorting beforehand.
    int32_t end = i + 1;
    // A run is cut at the largest count an instruction can carry.
    while (end < count && end - i < 0xFFFF && triangles[end].texture == first.texture &&
           triangles[end].flags == first.flags)
      ++end;
    // The stream is carried out in order, so the states and the texture handle must precede the
    // triangles they apply to.
    std3D_SetRenderState(first.flags);
    if (first.texture != g_d3dCurTexture) {
      const D3DSTATE s = State(D3DRENDERSTATE_TEXTUREHANDLE, first.texture ? first.texture->handle : 0);
      States(&s, 1);
      g_d3dCurTexture = first.texture;
    }
    Instruction(D3DOP_TRIANGLE, sizeof(D3DTRIANGLE), (uint16_t)(end - i));
    for (; i < end; ++i) {
      const Std3DTriangle& t = triangles[i];
      const D3DTRIANGLE record = {(WORD)t.v0, (WORD)t.v1, (WORD)t.v2, D3DTRIFLAG_EDGEENABLETRIANGLE};
      Put(&record, sizeof record);
    }
  }
  g_d3dBufTriCount += count;
  return g_overflow ? 0 : 1;
}

int std3D_ExecuteBuffer(void) {
  if (!g_locked) return 0;
  Instruction(D3DOP_EXIT, 0, 0);
  g_locked = false;
  // The buffer is unlocked even after an overflow, since it has to be free for the next lock.
  const bool unlocked = g_d3dExecuteBuffer->lpVtbl->Unlock(g_d3dExecuteBuffer) == DD_OK;
  // A batch whose instructions did not fit the buffer is not executed: its
  // stream is cut short and would end without its exit.
  if (!unlocked || g_overflow) {
    // The state changes in this batch never reached the device. Going back to the old word makes
    // the next batch write them again.
    g_d3dStateFlags = g_wordAtLock;
    return 0;
  }
  D3DEXECUTEDATA run;
  std::memset(&run, 0, sizeof run);
  run.dwSize = sizeof run;
  run.dwVertexOffset = 0;
  run.dwVertexCount = (DWORD)g_d3dBufVertCount;
  // Offsets count from the buffer's start: three vertices of 32 bytes put the instructions at 96.
  run.dwInstructionOffset = (DWORD)(g_instructions - g_base);
  run.dwInstructionLength = (DWORD)(g_write - g_instructions);
  g_d3dExecuteBuffer->lpVtbl->SetExecuteData(g_d3dExecuteBuffer, &run);
  if (g_d3dDevice->lpVtbl->Execute(g_d3dDevice, g_d3dExecuteBuffer, g_d3dViewport, D3DEXECUTE_UNCLIPPED) != DD_OK) {
    g_d3dStateFlags = g_wordAtLock;
    return 0;
  }
  return 1;
}
