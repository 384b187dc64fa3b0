// A recording fake of the DirectDraw and Direct3D interfaces the flight
// renderer's Direct3D layer calls: every object is a record of the
// published kind with a method table of this fake, every call is logged,
// any call can be made to fail, execute buffers are kept as they were
// executed, and video memory can be made to run out. One instance at a time.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game98/render/render_scene.h"
#include "port/legacy/d3d.h"
#include "port/legacy/ddraw.h"
#include "support/hardware_display.h"

namespace vantis_test {

// A device as enumeration offers it: the hardware description is used when
// it names a colour model, else the emulation description.
struct FakeDirect3DDevice {
  GUID guid;
  D3DDEVICEDESC hardware;
  D3DDEVICEDESC emulation;
};

// A description of the device the emulation reports: RGB, perspective,
// alpha and transparency texture caps, every Z compare cap, 16-bit Z, a
// 65,536-byte buffer and 8,192 vertices.
D3DDEVICEDESC FakeHardwareDescription();
// A texture format of 16 bits (alpha mask 0 for an opaque one) or, with
// red 0 and bits 8, palettised.
DDSURFACEDESC FakeTextureFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha);

struct FakeExecute {
  std::vector<D3DTLVERTEX> vertices;  // the execute data's vertices, from offset 0
  std::vector<uint8_t> instructions;  // the instruction stream as executed
  D3DEXECUTEDATA data;
  DWORD flags;
  uint32_t bufferSize;
};

struct FakeSurfaceState {
  DWORD caps = 0;
  DWORD width = 0, height = 0;
  DWORD zDepth = 0;
  DDPIXELFORMAT format = {};
  std::vector<uint16_t> pixels;  // 16-bit, pitch = width x 2
  DDSurface* attached = nullptr;
  int keyed = 0;
  DWORD key = 0;
  uint32_t videoPixels = 0;  // counted against the video memory
  uint16_t depthFill = 0;
  int depthFills = 0;
};

// Tears the Direct3D layer down and puts its state back as a program
// starts, with the hardware flag clear and the flight display in mode 273.
void ResetDirect3DLayer();

// One instruction of an executed stream, with its records.
struct DecodedInstruction {
  uint8_t opcode, size;
  uint16_t count;
  std::vector<uint8_t> records;
  // Record i read as a state (type, value) or a triangle.
  D3DSTATE State(size_t i) const;
  D3DTRIANGLE Triangle(size_t i) const;
};
// The instructions of a stream up to and including its EXIT; a header or
// records that run past the stream end the list.
std::vector<DecodedInstruction> DecodeInstructions(const std::vector<uint8_t>& stream);

class Direct3DFake {
 public:
  Direct3DFake();
  ~Direct3DFake();
  Direct3DFake(const Direct3DFake&) = delete;
  Direct3DFake& operator=(const Direct3DFake&) = delete;

  // The DirectDraw object and a 16-bit back buffer of width x height; the
  // fake takes them as the flight display's (its size and pitch too, until
  // it goes).
  void MakeDisplay(DWORD width, DWORD height);
  DDDevice* ddraw() const { return ddraw_; }
  DDSurface* back() const { return back_; }

  // Calls, in order: the method's name and, for some, what it was asked
  // ("CreateSurface zbuffer", "CreateSurface texture system", "CreateSurface
  // texture video", "QueryInterface device", "CreateExecuteBuffer 4096").
  std::vector<std::string> calls;
  int Count(const std::string& call) const;
  // A call whose logged name begins with `call` answers `result`.
  void Fail(const std::string& call, HRESULT result) { failures_[call] = result; }
  void ClearFailures() { failures_.clear(); }

  std::vector<FakeDirect3DDevice> devices;
  std::vector<DDSURFACEDESC> textureFormats;
  std::vector<FakeExecute> executes;
  D3DVIEWPORT viewport = {};  // as set last
  // Pixels of video memory textures may take; 0: no limit.
  uint32_t videoBudget = 0;
  uint32_t videoUsed = 0;

  // Objects alive beside the display: surfaces, Direct3D objects, devices,
  // viewports, execute buffers and textures.
  int LiveObjects() const;
  FakeSurfaceState* State(DDSurface* surface);
  // Textures that took a handle, by handle: the surface their pixels were
  // loaded from (a copy of its state at the load).
  std::map<DWORD, FakeSurfaceState> loaded;

  // Internal: the objects and their answers.
  static Direct3DFake* current;
  HRESULT Answer(const std::string& call, HRESULT otherwise);
  std::map<DDSurface*, FakeSurfaceState> surfaces_;
  std::map<void*, std::string> objects_;  // every live object and its kind
  std::map<D3DExecBuf*, std::vector<uint8_t>> buffers_;
  std::map<D3DTexture*, DDSurface*> textures_;
  DWORD nextHandle_ = 1;

 private:
  std::map<std::string, HRESULT> failures_;
  DDDevice* ddraw_ = nullptr;
  DDSurface* back_ = nullptr;
  int32_t savedDisplay_[3] = {};
};

}  // namespace vantis_test
