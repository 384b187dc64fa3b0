// Direct3D objects for the emulation's tests, made and called the way the
// 1998 code makes and calls them, and a writer of execute buffers: vertices
// first, then the instruction stream.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ddraw_fixture.h"
#include "port/legacy/d3d.h"
#include "port/legacy/d3d_execute.h"

namespace d3d_test {

// Vertices and instructions of one execute buffer.
class ExecuteBufferWriter {
 public:
  // A vertex at pixel (x, y) with depth z, colour 0xAARRGGBB, texture
  // coordinates (u, v) and reciprocal w; its index is returned.
  WORD Vertex(float x, float y, float z, D3DCOLOR colour, float u = 0, float v = 0, float rhw = 1.0f) {
    vertices_.push_back({x, y, z, rhw, colour, 0, u, v});
    return (WORD)(vertices_.size() - 1);
  }
  // An axis-aligned rectangle as two triangles, texture coordinates 0 .. 1.
  void Rectangle(float x0, float y0, float x1, float y1, float z, D3DCOLOR colour) {
    WORD a = Vertex(x0, y0, z, colour, 0, 0), b = Vertex(x1, y0, z, colour, 1, 0);
    WORD c = Vertex(x1, y1, z, colour, 1, 1), d = Vertex(x0, y1, z, colour, 0, 1);
    Triangles({{a, b, c}, {a, c, d}});
  }
  // A vertex count that differs from the vertices written.
  void ClaimVertices(uint32_t count) { claimed_ = count; }

  void States(std::initializer_list<std::pair<DWORD, DWORD>> states) {
    std::vector<uint8_t> records;
    for (const auto& [token, value] : states) {
      D3DSTATE state = {};
      state.drstRenderStateType = token;
      state.dwArg[0] = value;
      Append(records, &state, sizeof state);
    }
    Instruction(D3DOP_STATERENDER, sizeof(D3DSTATE), (WORD)states.size(), records);
  }
  void Triangles(std::initializer_list<std::array<WORD, 3>> triangles) {
    TriangleList(std::vector<std::array<WORD, 3>>(triangles));
  }
  void TriangleList(const std::vector<std::array<WORD, 3>>& triangles) {
    std::vector<uint8_t> records;
    for (const auto& t : triangles) {
      D3DTRIANGLE triangle = {t[0], t[1], t[2], 0};
      Append(records, &triangle, sizeof triangle);
    }
    Instruction(D3DOP_TRIANGLE, sizeof(D3DTRIANGLE), (WORD)triangles.size(), records);
  }
  // An instruction as written, whatever its records' size.
  void Instruction(BYTE opcode, BYTE size, WORD count, const std::vector<uint8_t>& records) {
    D3DINSTRUCTION header = {opcode, size, count};
    Append(code_, &header, sizeof header);
    code_.insert(code_.end(), records.begin(), records.end());
  }
  void Exit() { Instruction(D3DOP_EXIT, 0, 0, {}); }
  void Raw(std::initializer_list<uint8_t> bytes) { code_.insert(code_.end(), bytes); }

  // An execute buffer of the device holding the vertices at 0 and the
  // instructions after them, with `spare` bytes more at the end.
  D3DExecBuf* Make(D3DDevice* device, uint32_t spare = 0) const {
    uint32_t vertex_bytes = (uint32_t)(vertices_.size() * sizeof(D3DTLVERTEX));
    D3DEXECUTEBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwBufferSize = vertex_bytes + (uint32_t)code_.size() + spare;
    D3DExecBuf* buffer = nullptr;
    EXPECT_EQ(device->lpVtbl->CreateExecuteBuffer(device, &desc, &buffer, nullptr), S_OK);
    if (!buffer) return nullptr;
    D3DEXECUTEBUFFERDESC locked = {};
    locked.dwSize = sizeof locked;
    EXPECT_EQ(buffer->lpVtbl->Lock(buffer, &locked), S_OK);
    if (vertex_bytes) std::memcpy(locked.lpData, vertices_.data(), vertex_bytes);
    if (!code_.empty()) std::memcpy((uint8_t*)locked.lpData + vertex_bytes, code_.data(), code_.size());
    EXPECT_EQ(buffer->lpVtbl->Unlock(buffer), S_OK);
    D3DEXECUTEDATA data = {};
    data.dwSize = sizeof data;
    data.dwVertexCount = claimed_ != UINT32_MAX ? claimed_ : (DWORD)vertices_.size();
    data.dwInstructionOffset = vertex_bytes;
    data.dwInstructionLength = (DWORD)code_.size();
    EXPECT_EQ(buffer->lpVtbl->SetExecuteData(buffer, &data), S_OK);
    return buffer;
  }

 private:
  static void Append(std::vector<uint8_t>& out, const void* data, size_t size) {
    out.insert(out.end(), (const uint8_t*)data, (const uint8_t*)data + size);
  }
  std::vector<D3DTLVERTEX> vertices_;
  std::vector<uint8_t> code_;
  uint32_t claimed_ = UINT32_MAX;
};

// The Direct3D objects of a 16-bit display: a primary with its back buffer,
// the device on the back buffer and a viewport over all of it.
struct Scene {
  DDDevice* ddraw = nullptr;
  DDSurface* primary = nullptr;
  DDSurface* back = nullptr;
  D3D* d3d = nullptr;
  D3DDevice* device = nullptr;
  D3DViewport* viewport = nullptr;

  void Open(DWORD width, DWORD height) {
    ddraw = ddraw_test::MakeDevice(width, height, 16);
    primary = ddraw_test::MakePrimary(ddraw, 1);
    back = primary->next;
    ASSERT_EQ(ddraw->lpVtbl->QueryInterface(ddraw, &IID_IDirect3D, (LPVOID*)&d3d), S_OK);
    ASSERT_EQ(back->lpVtbl->QueryInterface(back, &IID_IDirect3DHALDevice, (LPVOID*)&device), S_OK);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(d3d->lpVtbl->CreateViewport(d3d, &viewport, nullptr), S_OK);
    ASSERT_EQ(device->lpVtbl->AddViewport(device, viewport), S_OK);
    D3DVIEWPORT rect = {};
    rect.dwSize = sizeof rect;
    rect.dwWidth = width;
    rect.dwHeight = height;
    rect.dvMaxZ = 1.0f;
    ASSERT_EQ(viewport->lpVtbl->SetViewport(viewport, &rect), S_OK);
  }
  void Close() {
    if (viewport) viewport->lpVtbl->Release(viewport);
    if (device) device->lpVtbl->Release(device);
    if (d3d) d3d->lpVtbl->Release(d3d);
    if (primary) primary->lpVtbl->Release(primary);
    if (ddraw) ddraw->lpVtbl->Release(ddraw);
    *this = {};
  }
  // Executes inside a scene that stays open; the result of Execute.
  HRESULT Execute(const ExecuteBufferWriter& writer) {
    D3DExecBuf* buffer = writer.Make(device);
    HRESULT result = device->lpVtbl->Execute(device, buffer, viewport, 0);
    buffer->lpVtbl->Release(buffer);
    return result;
  }
};

// A texture surface of width x height in an explicit 16-bit or 8-bit format,
// filled by `pixel` (x, y), with a texture object on it.
template <class Pixel>
D3DTexture* MakeTexture(DDDevice* ddraw, DWORD width, DWORD height, const DDPIXELFORMAT& format, Pixel pixel,
                        DDSurface** surface_out = nullptr) {
  DDSURFACEDESC desc = ddraw_test::Desc(DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, DDSCAPS_TEXTURE);
  desc.dwWidth = width;
  desc.dwHeight = height;
  desc.ddpfPixelFormat = format;
  DDSurface* surface = nullptr;
  EXPECT_EQ(ddraw->lpVtbl->CreateSurface(ddraw, &desc, &surface, nullptr), S_OK);
  if (!surface) return nullptr;
  ddraw_test::Draw(surface, [&](uint8_t* p, LONG pitch) {
    for (DWORD y = 0; y < height; ++y)
      for (DWORD x = 0; x < width; ++x) {
        uint16_t value = pixel(x, y);
        if (format.dwRGBBitCount == 8) p[y * pitch + x] = (uint8_t)value;
        else std::memcpy(p + y * pitch + x * 2, &value, 2);
      }
  });
  D3DTexture* texture = nullptr;
  EXPECT_EQ(surface->lpVtbl->QueryInterface(surface, &IID_IDirect3DTexture, (LPVOID*)&texture), S_OK);
  if (surface_out) *surface_out = surface;
  else surface->lpVtbl->Release(surface);  // the texture keeps it
  return texture;
}

inline DDPIXELFORMAT Format16(DWORD red, DWORD green, DWORD blue, DWORD alpha) {
  DDPIXELFORMAT format = {};
  format.dwSize = sizeof format;
  format.dwFlags = DDPF_RGB | (alpha ? (DWORD)DDPF_ALPHAPIXELS : 0u);
  format.dwRGBBitCount = 16;
  format.dwRBitMask = red;
  format.dwGBitMask = green;
  format.dwBBitMask = blue;
  format.dwRGBAlphaBitMask = alpha;
  return format;
}

inline DDPIXELFORMAT Format8() {
  DDPIXELFORMAT format = {};
  format.dwSize = sizeof format;
  format.dwFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
  format.dwRGBBitCount = 8;
  return format;
}

}  // namespace d3d_test
