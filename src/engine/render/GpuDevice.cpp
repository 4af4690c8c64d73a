/*
 * Hands out device serial numbers, classifies and names texture formats, rounds sample counts, and
 * packs floats, vectors and matrices into the one UniformValue layout that draws carry.
 */
#include "engine/render/GpuDevice.h"

#include <atomic>
#include <cstring>

namespace kestrel {

namespace {
// Counts from 1, so serial 0 belongs to no device. Atomic, so two devices made at the same moment
// still get different numbers.
std::atomic<uint64_t> nextSerial{1};
}

GpuDevice::GpuDevice() : serial_(nextSerial++) {}
GpuDevice::~GpuDevice() = default;

// Rounds down to a supported count: 6 gives 4, 3 gives 2, and 0 or a negative number gives 1.
int ValidSamples(int asked) {
    return asked >= 8 ? 8 : asked >= 4 ? 4 : asked >= 2 ? 2 : 1;
}

bool IsDepthFormat(GpuTextureFormat f) {
    return f == GpuTextureFormat::Depth16 || f == GpuTextureFormat::Depth24 ||
           f == GpuTextureFormat::Shadowmap16 || f == GpuTextureFormat::Shadowmap24;
}

const char* FormatName(GpuTextureFormat f) {
    switch (f) {
        case GpuTextureFormat::RGBA8:
            return "RGBA8";
        case GpuTextureFormat::RGBAHalf:
            return "RGBAHalf";
        case GpuTextureFormat::R11G11B10Float:
            return "R11G11B10Float";
        case GpuTextureFormat::RGHalf:
            return "RGHalf";
        case GpuTextureFormat::R8:
            return "R8";
        case GpuTextureFormat::Depth16:
            return "Depth16";
        case GpuTextureFormat::Depth24:
            return "Depth24";
        case GpuTextureFormat::Shadowmap16:
            return "Shadowmap16";
        case GpuTextureFormat::Shadowmap24:
            return "Shadowmap24";
    }
    return "?";
}

// The unused elements of v stay zero, so comparing two float values with == depends only on id and
// v[0].
UniformValue UniformValue::Of(int id, float f) {
    UniformValue u;
    u.id = id;
    u.type = Type::Float;
    u.v[0] = f;
    return u;
}

UniformValue UniformValue::Of(int id, Vector4 v) {
    UniformValue u;
    u.id = id;
    u.type = Type::Vector;
    u.v[0] = v.x;
    u.v[1] = v.y;
    u.v[2] = v.z;
    u.v[3] = v.w;
    return u;
}

// Copies the 16 floats as they lie in memory, so v keeps the matrix's own column-major order.
UniformValue UniformValue::Of(int id, const Matrix4x4& m) {
    UniformValue u;
    u.id = id;
    u.type = Type::Matrix;
    std::memcpy(u.v.data(), m.data(), sizeof(float) * 16);
    return u;
}

}  // namespace kestrel
