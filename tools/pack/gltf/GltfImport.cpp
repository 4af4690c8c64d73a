/*
 * Turns a glTF or GLB file held in memory into engine assets: images, JSON documents for
 * materials, meshes and animation clips, and an object template that ties them together.
 * ImportGltf checks the container and the JSON nesting, lets tinygltf parse with restricted file
 * access, and hands the model to an Importer that is run once. Importer::Run fixes the order:
 * nodes are checked and given paths first, then materials, meshes and clips are written, recording
 * names that later steps look up. Numbers in buffers are read through CheckAccessor, which checks
 * the byte range first. Errors are thrown as GltfError with a place in the file; tolerated losses
 * become warnings.
 */
#include "gltf/GltfImport.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "engine/core/Strings.h"
#include "engine/core/Utf8.h"

#ifdef ARDENVALE_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

// U32 and Component copy the file's bytes straight into integers and floats with memcpy and swap
// nothing, so on a big-endian machine they would give wrong numbers without an error.
static_assert(std::endian::native == std::endian::little, "glTF buffers are read in place as little-endian");

namespace pack {

namespace {

namespace fs = std::filesystem;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Bounds on what one file may ask for, checked before anything is sized by it.
constexpr size_t kMaxJsonDepth = 64;
// An accessor without a buffer view reads as zeros, so its count is not backed by bytes in the
// file and this cap is what keeps it from sizing a huge vector. It counts numbers, not elements:
// 16777216 scalars, 5592405 VEC3 or 1048576 MAT4.
constexpr size_t kMaxAccessorValues = size_t(1) << 24;  // numbers read from one accessor
constexpr size_t kMaxMeshVertices = size_t(1) << 21;
// This total and the one for indices grow as mesh assets are built, so a mesh drawn with two
// different skins is charged twice.
constexpr size_t kMaxVertices = size_t(1) << 22;       // all meshes of the file
constexpr size_t kMaxIndices = size_t(1) << 23;        // all meshes of the file
constexpr size_t kMaxPrimitives = 1024;                // a mesh
// Nodes can share one mesh, so the template can grow far beyond the file: 65536 nodes that each
// draw a mesh of 1024 primitives would list 67108864 materials. Object counts against this limit
// while it writes.
constexpr size_t kMaxMaterialSlots = size_t(1) << 20;  // renderers' material lists in the template
constexpr size_t kMaxKeys = 4000000;                   // all clips of the file
constexpr size_t kMaxBones = 256;
constexpr size_t kMaxNodes = 65536;
// Place and Object recurse once per level of the node tree, so this also bounds the stack they
// use. CheckNodes enforces it before either runs.
constexpr size_t kMaxNodeDepth = 128;
constexpr size_t kMaxTracks = 4096;
constexpr size_t kMaxClipKeys = 1000000;
constexpr double kMaxClipLength = 3600;
constexpr uintmax_t kMaxExternalFile = uintmax_t(1) << 30;
constexpr size_t kMaxNameBytes = 100;

constexpr int kByte = TINYGLTF_COMPONENT_TYPE_BYTE;
constexpr int kUByte = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
constexpr int kShort = TINYGLTF_COMPONENT_TYPE_SHORT;
constexpr int kUShort = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
constexpr int kUInt = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
constexpr int kFloat = TINYGLTF_COMPONENT_TYPE_FLOAT;

// `where` is a path into the glTF JSON, such as "meshes[0].primitives[2].indices", or "$" for the
// whole document. Being noreturn lets a caller end a branch with it and return no value, as the
// default case of `wrap` in SamplerSettings does.
[[noreturn]] void Fail(const std::string& where, const std::string& problem) {
    throw GltfError(where, problem);
}

// At("nodes", 3) gives "nodes[3]". An empty `array` gives a bare "[3]" that can be appended to a
// longer path.
std::string At(const std::string& array, size_t i) {
    return array + "[" + std::to_string(i) + "]";
}

// ---------------------------------------------------------------------------------------------
// The binary container and the JSON text, before tinygltf sees them.

uint32_t U32(std::span<const uint8_t> b, size_t at) {
    // The copy through memcpy allows an unaligned `at`. The bounds are the caller's duty: four
    // bytes must remain from `at` on.
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

/// Checks the GLB header and chunk table against the file; returns the JSON chunk.
std::string_view CheckGlb(std::span<const uint8_t> b) {
    // The magic at bytes 0 to 3 was compared by ImportGltf, which calls this for files that carry
    // it. The checks here cover the version at byte 4 and the total length at byte 8, which must
    // equal the file size exactly, so both a cut-off file and trailing bytes are refused.
    if (b.size() < 12) Fail("glb header", "the file has " + std::to_string(b.size()) + " bytes, a header 12");
    if (U32(b, 4) != 2)
        Fail("glb header", "container version " + std::to_string(U32(b, 4)) + " (this reads 2)");
    const uint64_t length = U32(b, 8);
    if (length != b.size())
        Fail("glb header", "the header gives a length of " + std::to_string(length) +
                               " bytes, the file has " + std::to_string(b.size()));
    std::string_view json;
    // Chunks follow the 12-byte header, each with an 8-byte header of size and type. In a file
    // whose JSON chunk has 100 bytes, the chunk header is at byte 12, the text at byte 20 and the
    // next chunk header at byte 120. Chunks after the second are checked for size but may have any
    // type.
    uint64_t at = 12;
    for (size_t chunk = 0; at < length; ++chunk) {
        const std::string where = "glb chunk " + std::to_string(chunk);
        if (length - at < 8) Fail(where, "the chunk header is cut off at byte " + std::to_string(length));
        const uint64_t size = U32(b, at);
        const uint32_t type = U32(b, at + 4);
        // The check before it makes sure that at least 8 bytes are left, so this subtraction
        // cannot wrap below zero. Adding `size` to `at` is done after this test has passed.
        if (size > length - at - 8)
            Fail(where, "the chunk of " + std::to_string(size) + " bytes at byte " + std::to_string(at) +
                            " runs past the end of the " + std::to_string(length) + "-byte file");
        if (chunk == 0) {
            if (type != 0x4E4F534Au) Fail(where, "the first chunk must be JSON");
            if (size == 0) Fail(where, "the JSON chunk is empty");
            // The view points into `b` and copies nothing, so it is valid for as long as the
            // caller's bytes are.
            json = std::string_view(reinterpret_cast<const char*>(b.data() + at + 8), size);
        } else if (chunk == 1 && type != 0x004E4942u) {
            Fail(where, "the second chunk must be BIN");
        }
        at += 8 + size;
    }
    // Reached with no text when the file is the bare 12-byte header, since the loop then does not
    // run at all.
    if (json.empty()) Fail("glb chunk 0", "the file has no JSON chunk");
    return json;
}

/// tinygltf's JSON reader and its value trees recurse on nesting: refuse deep documents first.
void CheckJsonDepth(std::string_view text) {
    // Counts brackets without parsing. Text inside strings is skipped, and a backslash hides the
    // character after it, so in "a\"[" neither the escaped quote ends the string nor the bracket
    // counts. Level 64 passes and level 65 fails. Unbalanced closing brackets are ignored here, as
    // malformed JSON is left for tinygltf to report.
    size_t depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                Fail("$", "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// tinygltf with our file access and no image decoding.

struct FileAccess {
    // Expected in canonical form, as ImportGltf sets it, because InsideRoot compares it with
    // resolved paths name by name.
    fs::path root;  // empty: no files at all
};

// Resolves `path` and tells whether it is a regular file below the root. Symbolic links and ".."
// are resolved before the comparison, so a link inside the folder that leads out of it is judged
// by its target. A relative path that begins with ".." lies outside; the root itself gives "." and
// then fails as not being a regular file. On success `resolved` holds the path to open.
bool InsideRoot(const FileAccess& access, const std::string& path, fs::path& resolved) {
    if (access.root.empty()) return false;
    std::error_code ec;
    resolved = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return false;
    const fs::path rel = resolved.lexically_relative(access.root);
    return !rel.empty() && *rel.begin() != ".." && fs::is_regular_file(resolved, ec);
}

bool FileExistsInRoot(const std::string& path, void* user) {
    fs::path resolved;
    return InsideRoot(*static_cast<FileAccess*>(user), path, resolved);
}

// Leaves the path as it is, so that "~" or environment variables in a URI have no special meaning.
std::string ExpandNothing(const std::string& path, void*) {
    return path;
}

// Repeats the root check instead of relying on an earlier FileExistsInRoot call, and opens the
// resolved path rather than the given one. The size is compared with kMaxExternalFile before the
// vector is sized by it. The message spells that limit out as 1 GiB, so the two must change
// together.
bool ReadFileInRoot(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    fs::path resolved;
    if (!InsideRoot(*static_cast<FileAccess*>(user), path, resolved)) {
        if (err) *err += path + " is not a file inside the source folder\n";
        return false;
    }
    std::error_code ec;
    const uintmax_t size = fs::file_size(resolved, ec);
    if (ec || size > kMaxExternalFile) {
        if (err) *err += path + ": cannot be read or is larger than 1 GiB\n";
        return false;
    }
    std::ifstream in(resolved, std::ios::binary);
    out->resize(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size))) {
        if (err) *err += path + ": cannot be read\n";
        return false;
    }
    return true;
}

bool WriteNothing(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}

/// Keeps images as stored (PNG or JPEG bytes). Images in buffer views are copied later, after their
/// range is checked: tinygltf hands over a pointer into the buffer without checking the view.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
    image->as_is = true;
    // An image that brings no bytes is still reported as loaded. The failure comes later, in
    // TextureAsset, with the image's own place in the file, and just for images that a material
    // uses.
    if (image->bufferView < 0 && bytes && size > 0) image->image.assign(bytes, bytes + size);
    return true;
}

// Makes a parser message that may span lines fit one line: line breaks become spaces and trailing
// spaces are dropped.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// ---------------------------------------------------------------------------------------------
// Accessors.

int ComponentSize(int componentType) {
    // Gives 0 for a component type it does not know. CheckAccessor compares the type with the
    // accepted list before it uses the size, so the 0 does not reach the stride arithmetic.
    switch (componentType) {
        case kByte:
        case kUByte:
            return 1;
        case kShort:
        case kUShort:
            return 2;
        case kUInt:
        case kFloat:
            return 4;
        default:
            return 0;
    }
}

// CheckAccessor divides by this count. It does so after the type was found in the caller's Expect
// list, which is why the 0 for unknown types causes no division by zero there.
int ComponentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return 1;
        case TINYGLTF_TYPE_VEC2:
            return 2;
        case TINYGLTF_TYPE_VEC3:
            return 3;
        case TINYGLTF_TYPE_VEC4:
            return 4;
        case TINYGLTF_TYPE_MAT2:
            return 4;
        case TINYGLTF_TYPE_MAT3:
            return 9;
        case TINYGLTF_TYPE_MAT4:
            return 16;
        default:
            return 0;
    }
}

std::string TypeName(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return "SCALAR";
        case TINYGLTF_TYPE_VEC2:
            return "VEC2";
        case TINYGLTF_TYPE_VEC3:
            return "VEC3";
        case TINYGLTF_TYPE_VEC4:
            return "VEC4";
        case TINYGLTF_TYPE_MAT2:
            return "MAT2";
        case TINYGLTF_TYPE_MAT3:
            return "MAT3";
        case TINYGLTF_TYPE_MAT4:
            return "MAT4";
        default:
            return "type " + std::to_string(type);
    }
}

std::string ComponentName(int c, bool normalized) {
    std::string n;
    switch (c) {
        case kByte:
            n = "BYTE";
            break;
        case kUByte:
            n = "UNSIGNED_BYTE";
            break;
        case kShort:
            n = "SHORT";
            break;
        case kUShort:
            n = "UNSIGNED_SHORT";
            break;
        case kUInt:
            n = "UNSIGNED_INT";
            break;
        case kFloat:
            return "FLOAT";
        default:
            return "component type " + std::to_string(c);
    }
    return normalized ? "normalized " + n : n;
}

/// What a use of an accessor accepts.
struct Expect {
    // An accessor must match one of `types` and one component list. FLOAT must not be flagged
    // normalized, other entries of `floatComponents` must be, and entries of `intComponents` must
    // not be. So a COLOR_0 of UNSIGNED_BYTE passes as normalized, where 255 means 1.0, while
    // JOINTS_0 of the same type passes as plain integers.
    std::vector<int> types;            // TINYGLTF_TYPE_*
    std::vector<int> floatComponents;  // read as numbers: FLOAT, or normalized integer types
    std::vector<int> intComponents;    // read as integers, not normalized
};

/// A checked accessor: `count` elements of `components` values each, `stride` bytes apart.
struct AccessorView {
    // Points into a buffer of the tinygltf model, so a view must not outlive the model.
    const uint8_t* base = nullptr;  // null: all zeros (no buffer view)
    size_t stride = 0, count = 0;
    int components = 0, componentType = 0;
    bool normalized = false;
};

AccessorView CheckAccessor(const tinygltf::Model& model, int index, const std::string& where,
                           const Expect& expect) {
    // Checks that the accessor exists, has an accepted type, is within the size cap, and lies
    // wholly inside its buffer view and buffer. Component reads through the returned view without
    // further checks, so a view used there has to come from here. `where` names the use of the
    // accessor, so the message points at the attribute or sampler and not just at the accessor
    // number.
    if (index < 0 || size_t(index) >= model.accessors.size())
        Fail(where, "accessor " + std::to_string(index) + " does not exist");
    const tinygltf::Accessor& a = model.accessors[size_t(index)];
    const std::string name = "accessor " + std::to_string(index);
    if (a.sparse.isSparse) Fail(where, name + " is sparse; sparse accessors are not supported");
    if (std::find(expect.types.begin(), expect.types.end(), a.type) == expect.types.end()) {
        std::string want;
        for (int t : expect.types)
            want += (want.empty() ? "" : " or ") + TypeName(t);
        Fail(where, name + " is " + TypeName(a.type) + ", expected " + want);
    }
    const bool asFloat = std::find(expect.floatComponents.begin(), expect.floatComponents.end(),
                                   a.componentType) != expect.floatComponents.end();
    const bool asInt = std::find(expect.intComponents.begin(), expect.intComponents.end(), a.componentType) !=
                       expect.intComponents.end();
    const bool ok =
        (asFloat && (a.componentType == kFloat ? !a.normalized : a.normalized)) || (asInt && !a.normalized);
    if (!ok) {
        std::string want;
        for (int c : expect.floatComponents)
            want += (want.empty() ? "" : ", ") + ComponentName(c, c != kFloat);
        for (int c : expect.intComponents)
            want += (want.empty() ? "" : ", ") + ComponentName(c, false);
        Fail(where, name + " holds " + ComponentName(a.componentType, a.normalized) + ", expected " + want);
    }
    // Callers rely on this: Clip reads the last key time without testing for an empty list.
    if (a.count == 0) Fail(where, name + " has no elements");
    if (a.count > kMaxAccessorValues / size_t(ComponentCount(a.type)))
        Fail(where, name + " has " + std::to_string(a.count) + " elements, more than " +
                        std::to_string(kMaxAccessorValues / size_t(ComponentCount(a.type))));
    AccessorView v;
    v.count = a.count;
    v.components = ComponentCount(a.type);
    v.componentType = a.componentType;
    v.normalized = a.normalized;
    const size_t element = size_t(ComponentSize(a.componentType)) * size_t(v.components);
    if (a.bufferView < 0) return v;  // zeros, as glTF defines an accessor without a view
    if (size_t(a.bufferView) >= model.bufferViews.size())
        Fail(where, name + " names buffer view " + std::to_string(a.bufferView) + ", which does not exist");
    const tinygltf::BufferView& bv = model.bufferViews[size_t(a.bufferView)];
    const std::string view = "buffer view " + std::to_string(a.bufferView);
    if (bv.buffer < 0 || size_t(bv.buffer) >= model.buffers.size())
        Fail(where, view + " names buffer " + std::to_string(bv.buffer) + ", which does not exist");
    const size_t bufferSize = model.buffers[size_t(bv.buffer)].data.size();
    // Written with a subtraction so that a huge offset plus a huge length cannot wrap around and
    // seem to fit. The first half of the test keeps the subtraction from going below zero.
    if (bv.byteOffset > bufferSize || bv.byteLength > bufferSize - bv.byteOffset)
        Fail(where, view + " (bytes " + std::to_string(bv.byteOffset) + " + " +
                        std::to_string(bv.byteLength) + ") runs past the end of buffer " +
                        std::to_string(bv.buffer) + " of " + std::to_string(bufferSize) + " bytes");
    // A stride of 0 in the file means that elements are packed tightly. A given stride must hold a
    // whole element, and 252 is the largest that glTF allows.
    v.stride = bv.byteStride ? bv.byteStride : element;
    if (bv.byteStride && (bv.byteStride < element || bv.byteStride > 252))
        Fail(where, view + " has a byte stride of " + std::to_string(bv.byteStride) + " for elements of " +
                        std::to_string(element) + " bytes");
    // The last element needs its own bytes but not a full stride. Three VEC3 floats with stride 16
    // at offset 4 end at 4 + 16 * 2 + 12 = 48, not at 52. The widening to 64 bits and the cap on
    // the count keep the stride product from overflowing.
    const uint64_t end = uint64_t(a.byteOffset) + uint64_t(v.stride) * (a.count - 1) + element;
    if (a.byteOffset > bv.byteLength || end > bv.byteLength)
        Fail(where, name + " ends at byte " + std::to_string(end) + " of " + view + ", which is " +
                        std::to_string(bv.byteLength) + " bytes long");
    v.base = model.buffers[size_t(bv.buffer)].data.data() + bv.byteOffset + a.byteOffset;
    return v;
}

// Returns one value as a double, which holds the integer types and float exactly. Values are
// copied with memcpy because the accessor's offset and stride are not checked for alignment.
// Normalized integers are scaled to 0..1 or -1..1.
double Component(const AccessorView& v, size_t element, int c) {
    if (!v.base) return 0;
    const uint8_t* p = v.base + element * v.stride + size_t(c) * size_t(ComponentSize(v.componentType));
    switch (v.componentType) {
        case kByte: {
            int8_t x;
            std::memcpy(&x, p, 1);
            // Signed types have one more negative step than positive ones: -128 / 127 is about
            // -1.008, so it is clamped to -1. The same holds for -32768 below.
            return v.normalized ? std::max(x / 127.0, -1.0) : x;
        }
        case kUByte:
            return v.normalized ? *p / 255.0 : *p;
        case kShort: {
            int16_t x;
            std::memcpy(&x, p, 2);
            return v.normalized ? std::max(x / 32767.0, -1.0) : x;
        }
        case kUShort: {
            uint16_t x;
            std::memcpy(&x, p, 2);
            return v.normalized ? x / 65535.0 : x;
        }
        case kUInt: {
            uint32_t x;
            std::memcpy(&x, p, 4);
            return x;
        }
        default: {
            float x;
            std::memcpy(&x, p, 4);
            return x;
        }
    }
}

/// All values of a float accessor, element after element; non-finite values are refused.
std::vector<float> ReadFloats(const tinygltf::Model& model, int index, const std::string& where,
                              const Expect& expect, AccessorView* viewOut = nullptr) {
    // CheckAccessor runs before the vector is sized, so the allocation is bounded by
    // kMaxAccessorValues. `viewOut` lets a caller learn the element count and the number of
    // components, which matters where more than one type is accepted, as with VEC3 or VEC4
    // colours.
    const AccessorView v = CheckAccessor(model, index, where, expect);
    std::vector<float> out(v.count * size_t(v.components));
    for (size_t e = 0; e < v.count; ++e)
        for (int c = 0; c < v.components; ++c) {
            const double x = Component(v, e, c);
            if (!std::isfinite(x))
                Fail(where, "element " + std::to_string(e) + " of accessor " + std::to_string(index) +
                                " is not a finite number");
            out[e * size_t(v.components) + size_t(c)] = static_cast<float>(x);
        }
    if (viewOut) *viewOut = v;
    return out;
}

std::vector<uint32_t> ReadInts(const tinygltf::Model& model, int index, const std::string& where,
                               const Expect& expect) {
    // Goes through the same double as the float reader, and loses nothing by it, since a double
    // represents each 32-bit unsigned integer exactly. The callers' Expect lists hold unsigned
    // types, so no negative value reaches the cast.
    const AccessorView v = CheckAccessor(model, index, where, expect);
    std::vector<uint32_t> out(v.count * size_t(v.components));
    for (size_t e = 0; e < v.count; ++e)
        for (int c = 0; c < v.components; ++c)
            out[e * size_t(v.components) + size_t(c)] = static_cast<uint32_t>(Component(v, e, c));
    return out;
}

const Expect kVec2Uv{{TINYGLTF_TYPE_VEC2}, {kFloat, kUByte, kUShort}, {}};
const Expect kVec3Float{{TINYGLTF_TYPE_VEC3}, {kFloat}, {}};
const Expect kVec4Float{{TINYGLTF_TYPE_VEC4}, {kFloat}, {}};
const Expect kColor{{TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, {kFloat, kUByte, kUShort}, {}};
const Expect kJoints{{TINYGLTF_TYPE_VEC4}, {}, {kUByte, kUShort}};
const Expect kWeights{{TINYGLTF_TYPE_VEC4}, {kFloat, kUByte, kUShort}, {}};
const Expect kIndices{{TINYGLTF_TYPE_SCALAR}, {}, {kUByte, kUShort, kUInt}};
const Expect kMat4{{TINYGLTF_TYPE_MAT4}, {kFloat}, {}};
const Expect kTimes{{TINYGLTF_TYPE_SCALAR}, {kFloat}, {}};
const Expect kRotations{{TINYGLTF_TYPE_VEC4}, {kFloat, kByte, kUByte, kShort, kUShort}, {}};

// ---------------------------------------------------------------------------------------------
// glTF is right-handed (+y up, +z the asset's front); the engine's world is left-handed (x right,
// y up, z forward). The import mirrors x: positions, normals and translations (-x, y, z),
// rotations (x, -y, -z, w), tangents (-x, y, z, -w), matrices S·M·S with S = diag(-1, 1, 1, 1).
// Both conventions take counter-clockwise screen winding as the front, and the mirror turns the
// view as well, so triangles keep their index order. Texture rows: glTF's v = 0 is the image's
// top, the engine's the bottom, so v becomes 1 - v.

struct Trs {
    // Translation, rotation as a quaternion in the order x, y, z, w, and scale. The defaults are
    // the identity, so LocalTransform sets just the parts that a node gives. Doubles are kept
    // until Num narrows them on output.
    std::array<double, 3> t{0, 0, 0};
    std::array<double, 4> r{0, 0, 0, 1};
    std::array<double, 3> s{1, 1, 1};
};

void MirrorMatrix(float* m) {  // column-major 4x4
    // Multiplying by S on both sides negates the entries where exactly one of row and column is
    // the x axis. m[0] would be negated twice and so stays, while m[12], the x translation,
    // changes its sign. Applying it twice restores the matrix.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if ((c == 0) != (r == 0)) m[c * 4 + r] = -m[c * 4 + r];
}

/// A node matrix as translation, rotation and scale; false when it has shear or projection.
bool Decompose(const std::vector<double>& m, Trs& out) {
    // Reads m as column-major and needs 16 finite numbers, which CheckNodes has made sure of.
    // Column lengths give the scale, and the columns divided by it give the rotation. A false
    // result still leaves a usable approximation in `out`; LocalTransform keeps it and warns.
    out.t = {m[12], m[13], m[14]};
    std::array<std::array<double, 3>, 3> col{};
    for (int c = 0; c < 3; ++c) {
        col[size_t(c)] = {m[size_t(c) * 4], m[size_t(c) * 4 + 1], m[size_t(c) * 4 + 2]};
        out.s[size_t(c)] =
            std::sqrt(col[size_t(c)][0] * col[size_t(c)][0] + col[size_t(c)][1] * col[size_t(c)][1] +
                      col[size_t(c)][2] * col[size_t(c)][2]);
    }
    const double det = col[0][0] * (col[1][1] * col[2][2] - col[2][1] * col[1][2]) -
                       col[1][0] * (col[0][1] * col[2][2] - col[2][1] * col[0][2]) +
                       col[2][0] * (col[0][1] * col[1][2] - col[1][1] * col[0][2]);
    // A negative determinant means the matrix mirrors, which no quaternion can express, so the
    // mirror is moved into the x scale. For diag(1, -1, 1) the scale becomes (-1, 1, 1) and the
    // remaining columns are (-1,0,0), (0,-1,0), (0,0,1), a half turn about z with quaternion (0,
    // 0, 1, 0).
    if (det < 0) out.s[0] = -out.s[0];
    bool exact = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
    for (int c = 0; c < 3; ++c) {
        if (std::fabs(out.s[size_t(c)]) < 1e-12) {  // a flattened axis: no rotation can be read
            out.r = {0, 0, 0, 1};
            return exact;
        }
        for (double& x : col[size_t(c)])
            x /= out.s[size_t(c)];
    }
    auto dot = [&](int a, int b) {
        return col[size_t(a)][0] * col[size_t(b)][0] + col[size_t(a)][1] * col[size_t(b)][1] +
               col[size_t(a)][2] * col[size_t(b)][2];
    };
    // The columns have unit length here, so each dot product is the cosine of the angle between
    // two axes. More than 0.001 counts as shear; smaller values are taken as rounding in the file.
    if (std::fabs(dot(0, 1)) > 1e-3 || std::fabs(dot(0, 2)) > 1e-3 || std::fabs(dot(1, 2)) > 1e-3)
        exact = false;
    // Rotation matrix R[row][col] = col[col][row] to a quaternion.
    auto R = [&](int row, int c) { return col[size_t(c)][size_t(row)]; };
    const double trace = R(0, 0) + R(1, 1) + R(2, 2);
    double x, y, z, w;
    // Four formulas for the same quaternion, chosen so that the divisor s does not come near zero.
    // For the identity the trace is 3, s is 4 and w is 1. For a half turn the trace is -1, where
    // the first formula would divide by zero, so the largest diagonal entry picks the component to
    // solve for.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        w = 0.25 * s, x = (R(2, 1) - R(1, 2)) / s, y = (R(0, 2) - R(2, 0)) / s, z = (R(1, 0) - R(0, 1)) / s;
    } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
        const double s = std::sqrt(1.0 + R(0, 0) - R(1, 1) - R(2, 2)) * 2;
        w = (R(2, 1) - R(1, 2)) / s, x = 0.25 * s, y = (R(0, 1) + R(1, 0)) / s, z = (R(0, 2) + R(2, 0)) / s;
    } else if (R(1, 1) > R(2, 2)) {
        const double s = std::sqrt(1.0 + R(1, 1) - R(0, 0) - R(2, 2)) * 2;
        w = (R(0, 2) - R(2, 0)) / s, x = (R(0, 1) + R(1, 0)) / s, y = 0.25 * s, z = (R(1, 2) + R(2, 1)) / s;
    } else {
        const double s = std::sqrt(1.0 + R(2, 2) - R(0, 0) - R(1, 1)) * 2;
        w = (R(1, 0) - R(0, 1)) / s, x = (R(0, 2) + R(2, 0)) / s, y = (R(1, 2) + R(2, 1)) / s, z = 0.25 * s;
    }
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(n > 0) || !std::isfinite(n)) {
        out.r = {0, 0, 0, 1};
        return false;
    }
    out.r = {x / n, y / n, z / n, w / n};
    return exact;
}

// ---------------------------------------------------------------------------------------------
// Names.

/// A name part for asset names: no "/", "\", ".", control characters or malformed UTF-8; at most
/// kMaxNameBytes bytes; `fallback` when nothing is left.
std::string SafeName(const std::string& raw, const std::string& fallback) {
    // Works through whole code points, so a cut at the length limit does not split a character. A
    // malformed byte becomes one "_" and reading goes on at the next byte. "a/b.png" becomes
    // "a_b_png". Names that end up empty or as underscores alone give way to `fallback`, which is
    // returned unchanged.
    std::string out;
    size_t i = 0;
    while (i < raw.size() && out.size() < kMaxNameBytes) {
        char32_t cp;
        size_t next = i;
        if (!kestrel::NextUtf8(raw, next, cp)) {
            out += '_';
            ++i;
            continue;
        }
        if (cp < 0x20 || cp == 0x7f || cp == '/' || cp == '\\' || cp == '.' || cp == ':') {
            out += '_';
        } else {
            if (out.size() + (next - i) > kMaxNameBytes) break;
            out.append(raw, i, next - i);
        }
        i = next;
    }
    if (out.find_first_not_of('_') == std::string::npos) return fallback;
    return out;
}

/// An object name: the glTF name without control characters or malformed UTF-8.
std::string ObjectName(const std::string& raw, const std::string& fallback) {
    std::string out;
    for (char32_t cp : kestrel::DecodeUtf8(raw))
        kestrel::AppendUtf8(out, cp < 0x20 || cp == 0x7f ? U'_' : cp);
    return out.empty() ? fallback : out;
}

/// A node's object name: as ObjectName, and without the characters reference paths give a meaning
/// ("/", "\\", "[", "]"), so that a plain "A/B" path names it both in template references and in
/// the tracks of animation clips, which find objects by plain child names.
std::string NodeName(const std::string& raw, const std::string& fallback) {
    std::string out = ObjectName(raw, fallback);
    for (char& c : out)
        if (c == '/' || c == '\\' || c == '[' || c == ']') c = '_';
    return out;
}

class NameSet {
public:
    // One set serves the whole import, since names must be unique across asset kinds. The number
    // goes before the ending: after "p/Wood.mat", a material "wood" becomes "p/wood_2.mat", while
    // "p/Wood.mesh" is still free. The lowercase form is used for comparison alone, so the
    // spelling in the result is kept.
    explicit NameSet(std::string prefix) : prefix_(std::move(prefix)) {}
    /// "<prefix>/<part>.<ending>", made unique ignoring ASCII case with "_2", "_3", ...
    std::string Take(const std::string& part, const std::string& ending) {
        for (int n = 1;; ++n) {
            std::string name = prefix_ + "/" + part + (n == 1 ? "" : "_" + std::to_string(n)) + "." + ending;
            if (used_.insert(kestrel::AsciiLower(name)).second) return name;
        }
    }

private:
    std::string prefix_;
    std::set<std::string> used_;
};

// ---------------------------------------------------------------------------------------------
// JSON output.

void Num(Writer& w, double v) {
    // Narrows to float and writes the shortest text that reads back as the same float, so output
    // is compact and does not depend on the locale. The 32-byte buffer is ample for a float in
    // that form. Callers with a place to report check the range themselves first, because the
    // error raised here has none.
    if (v == 0) v = 0;  // no "-0" from mirroring
    const float f = static_cast<float>(v);
    // Every value is checked where it is read; this keeps a miss from writing "inf" into JSON.
    if (!std::isfinite(f)) throw GltfError("", "a number beyond the range of a float");
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    w.RawValue(buf, size_t(r.ptr - buf), rapidjson::kNumberType);
}

void Nums(Writer& w, const float* v, size_t n) {
    w.StartArray();
    for (size_t i = 0; i < n; ++i)
        Num(w, v[i]);
    w.EndArray();
}

void Key(Writer& w, const char* k) {
    w.Key(k);
}
void Str(Writer& w, const std::string& s) {
    w.String(s.c_str(), rapidjson::SizeType(s.size()));
}

void AssetRef(Writer& w, const std::string& name) {
    w.StartObject();
    Key(w, "asset");
    Str(w, name);
    w.EndObject();
}

void ObjectRef(Writer& w, const std::string& path) {
    w.StartObject();
    Key(w, "object");
    Str(w, path);
    w.EndObject();
}

std::vector<uint8_t> Bytes(const rapidjson::StringBuffer& sb) {
    const auto* p = reinterpret_cast<const uint8_t*>(sb.GetString());
    return std::vector<uint8_t>(p, p + sb.GetSize());
}

// ---------------------------------------------------------------------------------------------
// The importer.

struct MeshData {
    // A mesh while it is being built. Streams are flat arrays in vertex order, and once a
    // primitive has been added each stream whose flag is set covers all vertices so far. `bones`
    // and `weights` hold 4 entries a vertex and are filled just for a mesh built with a skin.
    // There is one submesh per primitive, with indices counted from the start of the mesh.
    std::string name;
    std::vector<float> positions, normals, tangents, colors, uv, uv2, weights;
    std::vector<uint32_t> bones;
    bool hasNormals = false, hasTangents = false, hasColors = false, hasUv = false, hasUv2 = false;
    std::vector<std::vector<uint32_t>> submeshes;
    std::vector<float> bindposes;  // 16 a bone
    size_t vertexCount() const { return positions.size() / 3; }
};

class Importer {
public:
    Importer(const tinygltf::Model& model, const GltfImportOptions& options)
        : m_(model), options_(options), names_(options.prefix) {}

    // Meant to be called once, since it moves the result and the collected assets out of the
    // object. The order of the steps carries the checks: later steps index nodes, names and paths
    // without testing again what earlier steps have established.
    GltfImportResult Run() {
        CheckRequiredExtensions();
        CheckNodes();
        const std::vector<int> roots = SceneRoots();
        // Gives scene nodes their paths. This has to come before meshes and clips, because
        // Bindposes refuses joints that have no path and Clip drops channels whose node has none.
        PlaceChildren(roots, "");
        // Materials come before meshes so that materialNames_ can be indexed by the glTF material
        // number. Textures are created on the way, as materials refer to them.
        for (size_t i = 0; i < m_.materials.size(); ++i)
            materialNames_.push_back(Material(i));
        // Mesh assets: one per glTF mesh and skin it is drawn with; meshes no node draws, unskinned.
        std::set<size_t> drawn;
        // Walks nodes of the scene alone. A mesh used just by nodes outside the scene therefore
        // counts as not drawn and is imported without a skin below. The assets made here are kept
        // in meshes_, where Object finds them again when it writes the template.
        for (int n : sceneOrder_) {
            const tinygltf::Node& node = m_.nodes[size_t(n)];
            if (node.mesh >= 0) {
                drawn.insert(size_t(node.mesh));
                MeshAsset(node.mesh, node.skin);
            }
        }
        for (size_t i = 0; i < m_.meshes.size(); ++i)
            if (!drawn.count(i)) MeshAsset(int(i), -1);
        std::vector<std::string> clips;
        for (size_t i = 0; i < m_.animations.size(); ++i)
            clips.push_back(Clip(i));
        Template(roots, clips);  // last in `others_`, first in the result: the bundle's main asset
        result_.assets.push_back(std::move(others_.back()));
        others_.pop_back();
        for (auto& a : textures_)
            result_.assets.push_back(std::move(a));
        for (auto& a : others_)
            result_.assets.push_back(std::move(a));
        return std::move(result_);
    }

private:
    void Warn(const std::string& where, const std::string& what) {
        result_.warnings.push_back(where + ": " + what);
    }

    void CheckRequiredExtensions() {
        for (size_t i = 0; i < m_.extensionsRequired.size(); ++i)
            if (m_.extensionsRequired[i] != "KHR_texture_transform")
                Fail(At("extensionsRequired", i), "the file requires the extension " +
                                                      m_.extensionsRequired[i] + ", which is not supported");
    }

    // Node indices, single parents, no cycles, bounded depth.
    void CheckNodes() {
        if (m_.nodes.size() > kMaxNodes)
            Fail("nodes", std::to_string(m_.nodes.size()) + " nodes, more than " + std::to_string(kMaxNodes));
        // -1 marks a node without a parent. SceneRoots and RootBone depend on this table later.
        parent_.assign(m_.nodes.size(), -1);
        for (size_t i = 0; i < m_.nodes.size(); ++i) {
            const tinygltf::Node& n = m_.nodes[i];
            const std::string where = At("nodes", i);
            for (size_t k = 0; k < n.children.size(); ++k) {
                const int c = n.children[k];
                const std::string at = where + At(".children", k);
                if (c < 0 || size_t(c) >= m_.nodes.size())
                    Fail(at, "node " + std::to_string(c) + " does not exist");
                if (size_t(c) == i) Fail(at, "the node is its own child");
                // Also catches a child listed twice by the same node, since its parent is already
                // set by the first entry. With one parent at most, walking upwards from a node is
                // a single chain, which the cycle test below builds on.
                if (parent_[size_t(c)] >= 0)
                    Fail(at, "node " + std::to_string(c) + " already is a child of node " +
                                 std::to_string(parent_[size_t(c)]));
                parent_[size_t(c)] = int(i);
            }
            if (n.mesh >= 0 && size_t(n.mesh) >= m_.meshes.size())
                Fail(where + ".mesh", "mesh " + std::to_string(n.mesh) + " does not exist");
            if (n.skin >= 0 && size_t(n.skin) >= m_.skins.size())
                Fail(where + ".skin", "skin " + std::to_string(n.skin) + " does not exist");
            if (n.skin >= 0 && n.mesh < 0) Fail(where + ".skin", "a skin needs a mesh on the same node");
            auto finite = [&](const std::vector<double>& v, const char* key, size_t size) {
                // An empty vector means that the member is absent and passes. After this check a
                // non-empty vector has the full length, so LocalTransform and Decompose index it
                // without looking.
                if (!v.empty() && v.size() != size)
                    Fail(where + "." + key, "expected " + std::to_string(size) + " numbers");
                for (size_t j = 0; j < v.size(); ++j)
                    if (!std::isfinite(v[j])) Fail(where + "." + key + At("", j), "not a finite number");
            };
            finite(n.translation, "translation", 3);
            finite(n.rotation, "rotation", 4);
            finite(n.scale, "scale", 3);
            finite(n.matrix, "matrix", 16);
        }
        // Climbs from each node to its root. A short cycle is found when the climb returns to its
        // starting node. With the limit of 128, a node with 128 ancestors passes and one with 129
        // fails; the limit also ends climbs that enter a cycle without passing through the start.
        for (size_t i = 0; i < m_.nodes.size(); ++i) {
            size_t depth = 0;
            for (int p = parent_[i]; p >= 0; p = parent_[size_t(p)]) {
                if (size_t(p) == i) Fail(At("nodes", i), "the node hierarchy has a cycle through this node");
                if (++depth > kMaxNodeDepth) {
                    // Too deep, or above a cycle: walk on to tell which (this ends the import).
                    for (size_t steps = 0; p >= 0 && steps <= m_.nodes.size(); ++steps)
                        p = parent_[size_t(p)];
                    if (p >= 0) Fail(At("nodes", i), "the node hierarchy above this node has a cycle");
                    Fail(At("nodes", i),
                         "the node lies more than " + std::to_string(kMaxNodeDepth) + " levels deep");
                }
            }
        }
    }

    std::vector<int> SceneRoots() {
        // With no scenes in the file, all nodes without a parent are roots. Otherwise the default
        // scene is used, or scene 0 when none is named. Listed nodes must be real roots and appear
        // once, so that no node is placed twice under different paths.
        std::vector<int> roots;
        if (m_.scenes.empty()) {
            for (size_t i = 0; i < m_.nodes.size(); ++i)
                if (parent_[i] < 0) roots.push_back(int(i));
            return roots;
        }
        int scene = m_.defaultScene < 0 ? 0 : m_.defaultScene;
        if (size_t(scene) >= m_.scenes.size())
            Fail("scene", "scene " + std::to_string(scene) + " does not exist");
        const std::string where = At("scenes", size_t(scene)) + ".nodes";
        std::set<int> seen;
        for (size_t k = 0; k < m_.scenes[size_t(scene)].nodes.size(); ++k) {
            const int n = m_.scenes[size_t(scene)].nodes[k];
            if (n < 0 || size_t(n) >= m_.nodes.size())
                Fail(At(where, k), "node " + std::to_string(n) + " does not exist");
            if (parent_[size_t(n)] >= 0)
                Fail(At(where, k), "node " + std::to_string(n) + " is not a root node");
            if (!seen.insert(n).second) Fail(At(where, k), "node " + std::to_string(n) + " is listed twice");
            roots.push_back(n);
        }
        return roots;
    }

    // Gives every node of the scene its object name and reference path, depth first.
    void Place(int node, const std::string& name, const std::string& path) {
        // Records the node before its children, so sceneOrder_ has parents ahead of their
        // children.
        objectName_[node] = name;
        placed_[node] = path;
        sceneOrder_.push_back(node);
        PlaceChildren(m_.nodes[size_t(node)].children, path);
    }

    /// Siblings get distinct names ("Arm", "Arm_2", ...): a path is then one object's alone.
    void PlaceChildren(const std::vector<int>& children, const std::string& parentPath) {
        // Names are distinct among siblings, compared with case. For children "Arm", "Arm_2",
        // "Arm" the third tries "Arm_2", finds it taken and becomes "Arm_3". Unnamed nodes are
        // called "Node" and their index. Roots are placed with an empty parent path, so paths
        // begin with the root node's name and not with the template's.
        std::set<std::string> taken;
        for (int c : children) {
            const std::string base = NodeName(m_.nodes[size_t(c)].name, "Node" + std::to_string(c));
            std::string name = base;
            for (int n = 2; !taken.insert(name).second; ++n)
                name = base + "_" + std::to_string(n);
            Place(c, name, (parentPath.empty() ? "" : parentPath + "/") + name);
        }
    }

    const std::string& TextureAsset(int texture, const std::string& where) {
        // Returns the name of the texture asset for a glTF texture, creating it on first use. Two
        // textures with the same image and equal settings share one asset. The reference points
        // into imageAssets_, a std::map, and stays valid while more entries are added.
        if (texture < 0 || size_t(texture) >= m_.textures.size())
            Fail(where, "texture " + std::to_string(texture) + " does not exist");
        const int source = m_.textures[size_t(texture)].source;
        if (source < 0 || size_t(source) >= m_.images.size())
            Fail(where, "texture " + std::to_string(texture) + " has no image the engine can read (source " +
                            std::to_string(source) + ")");
        const kestrel::TextureImportSettings settings = SamplerSettings(texture);
        const auto key = std::make_pair(source, kestrel::EncodeTextureImportSettings(settings));
        if (auto it = imageAssets_.find(key); it != imageAssets_.end()) return it->second;
        const tinygltf::Image& image = m_.images[size_t(source)];
        const std::string at = At("images", size_t(source));
        std::vector<uint8_t> bytes;
        // tinygltf's loader callback copied nothing for these images, so the view is checked
        // against its buffer and copied here. Images from files or data URIs already have their
        // bytes in `image`.
        if (image.bufferView >= 0) {
            if (size_t(image.bufferView) >= m_.bufferViews.size())
                Fail(at + ".bufferView",
                     "buffer view " + std::to_string(image.bufferView) + " does not exist");
            const tinygltf::BufferView& bv = m_.bufferViews[size_t(image.bufferView)];
            if (bv.buffer < 0 || size_t(bv.buffer) >= m_.buffers.size())
                Fail(at + ".bufferView", "buffer " + std::to_string(bv.buffer) + " does not exist");
            const size_t size = m_.buffers[size_t(bv.buffer)].data.size();
            if (bv.byteOffset > size || bv.byteLength > size - bv.byteOffset)
                Fail(at + ".bufferView", "buffer view " + std::to_string(image.bufferView) +
                                             " runs past the end of its buffer of " + std::to_string(size) +
                                             " bytes");
            const uint8_t* p = m_.buffers[size_t(bv.buffer)].data.data() + bv.byteOffset;
            bytes.assign(p, p + bv.byteLength);
        } else {
            bytes = image.image;
        }
        if (bytes.empty()) Fail(at, "the image could not be read");
        std::string ending;
        // The format is told from the leading bytes, not from the MIME type or the file ending
        // that the glTF gives. The result decides the ending of the asset's name.
        static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0)
            ending = "png";
        else if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
            ending = "jpg";
        else
            Fail(at, "the image is neither PNG nor JPEG");
        std::string base = image.name;
        // An image without a name takes its file name up to the first dot:
        // "textures/wall.color.png" gives "wall". A data URI has no file name in it, so such an
        // image falls back to "Image" and its index.
        if (base.empty() && !image.uri.empty() && image.uri.compare(0, 5, "data:") != 0) {
            base = image.uri.substr(image.uri.find_last_of('/') + 1);
            base = base.substr(0, base.find('.'));
        }
        const std::string name = names_.Take(SafeName(base, "Image" + std::to_string(source)), ending);
        textures_.push_back({kestrel::AssetKind::Texture, name, std::move(bytes), settings});
        return imageAssets_[key] = name;
    }

    /// The sampler of glTF texture `texture` as the engine's texture settings. The engine has one filter for
    /// minification and magnification and one wrap mode for both axes: minFilter decides (magFilter when it
    /// is absent) and wrapS decides, with a warning where the other says something else. No sampler: the
    /// engine's defaults (bilinear, no mip chain, repeat).
    kestrel::TextureImportSettings SamplerSettings(int texture) {
        kestrel::TextureImportSettings s;
        const int sampler = m_.textures[size_t(texture)].sampler;
        if (sampler < 0) return s;
        if (size_t(sampler) >= m_.samplers.size())
            Fail(At("textures", size_t(texture)) + ".sampler",
                 "sampler " + std::to_string(sampler) + " does not exist");
        const std::string at = At("samplers", size_t(sampler));
        // Settings are worked out once per sampler, so the warnings below appear once even when
        // many textures share the sampler.
        if (auto it = samplerSettings_.find(sampler); it != samplerSettings_.end()) return it->second;
        const tinygltf::Sampler& g = m_.samplers[size_t(sampler)];
        using kestrel::FilterMode;
        switch (g.minFilter) {
            case TINYGLTF_TEXTURE_FILTER_NEAREST:
                s.filter = FilterMode::Point;
                break;
            case TINYGLTF_TEXTURE_FILTER_LINEAR:
                s.filter = FilterMode::Bilinear;
                break;
            case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
                s.mipmaps = true;
                s.filter = FilterMode::Point;
                break;
            case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
                s.mipmaps = true;
                s.filter = FilterMode::Bilinear;
                break;
            // Both filters that blend between mip levels become Trilinear. NEAREST_MIPMAP_LINEAR
            // therefore counts as linear in the comparison with magFilter below.
            case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
            case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR:
                s.mipmaps = true;
                s.filter = FilterMode::Trilinear;
                break;
            case -1:
                break;
            default:
                Fail(at + ".minFilter", "unknown filter " + std::to_string(g.minFilter));
        }
        if (g.magFilter != -1 && g.magFilter != TINYGLTF_TEXTURE_FILTER_NEAREST &&
            g.magFilter != TINYGLTF_TEXTURE_FILTER_LINEAR)
            Fail(at + ".magFilter", "unknown filter " + std::to_string(g.magFilter));
        if (g.minFilter == -1 && g.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) s.filter = FilterMode::Point;
        const bool nearest = s.filter == FilterMode::Point;
        // Warns when both filters are given and disagree on nearest or linear. With minFilter
        // LINEAR and magFilter NEAREST, `nearest` is false, so the texture is magnified linearly
        // and the warning says so.
        if (g.minFilter != -1 && g.magFilter != -1 &&
            (g.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) != nearest)
            Warn(at + ".magFilter", std::string("the texture is magnified with ") +
                                        (nearest ? "point" : "linear") + " filtering as minFilter says");
        auto wrap = [&](int value, const char* member) {
            switch (value) {
                case TINYGLTF_TEXTURE_WRAP_REPEAT:
                    return kestrel::TextureWrapMode::Repeat;
                case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
                    return kestrel::TextureWrapMode::Clamp;
                case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT:
                    return kestrel::TextureWrapMode::Mirror;
                default:
                    Fail(at + "." + member, "unknown wrap mode " + std::to_string(value));
            }
        };
        s.wrap = wrap(g.wrapS, "wrapS");
        // Passing wrapT through the same function also rejects an unknown value there, even though
        // the result is used for the comparison alone.
        if (wrap(g.wrapT, "wrapT") != s.wrap)
            Warn(at + ".wrapT", "the texture wraps both ways as wrapS says");
        return samplerSettings_[sampler] = s;
    }

    struct UvTransform {
        std::array<double, 2> scale{1, 1}, offset{0, 0};
        int texCoord = 0;
    };

    /// KHR_texture_transform's offset and scale as the engine's texture scale and offset. glTF's
    /// t = offset + scale · uv becomes, with v' = 1 − v on both the mesh and the image rows,
    /// t' = (offset.x, 1 − offset.y − scale.y) + scale · uv'. A rotation is left out with a warning.
    UvTransform TextureTransform(const tinygltf::ExtensionMap& extensions, int texCoord,
                                 const std::string& at) {
        UvTransform t;
        t.texCoord = texCoord;
        auto it = extensions.find("KHR_texture_transform");
        if (it == extensions.end() || !it->second.IsObject()) return t;
        const tinygltf::Value& x = it->second;
        const std::string where = at + ".extensions.KHR_texture_transform";
        auto pair = [&](const char* key, std::array<double, 2>& out) {
            // A missing member keeps the default. The range is tested after narrowing to float,
            // because a number such as 1e300 is finite as a double but not in the output.
            if (!x.Has(key)) return;
            const tinygltf::Value& v = x.Get(key);
            if (!v.IsArray() || v.ArrayLen() != 2 || !v.Get(0).IsNumber() || !v.Get(1).IsNumber())
                Fail(where + "." + key, "expected 2 numbers");
            for (int i = 0; i < 2; ++i) {
                out[size_t(i)] = v.Get(i).GetNumberAsDouble();
                if (!std::isfinite(float(out[size_t(i)]))) Fail(where + "." + key, "not a finite number");
            }
        };
        pair("offset", t.offset);
        pair("scale", t.scale);
        if (x.Has("rotation") && x.Get("rotation").IsNumber() && x.Get("rotation").GetNumberAsDouble() != 0)
            Warn(where + ".rotation", "texture rotation is not imported");
        // The extension may name another uv set, which takes the place of the one in the texture
        // reference. Material warns when the result is not 0.
        if (x.Has("texCoord") && x.Get("texCoord").IsInt()) t.texCoord = x.Get("texCoord").GetNumberAsInt();
        // Uses the scale, so it must come after both pairs are read. With offset 0 and scale 0.5
        // the new offset is 0.5: the image's top, v = 0 in glTF, is v' = 1 and gives 0.5 + 0.5 * 1
        // = 1, the top row again. The defaults give 1 - 0 - 1 = 0.
        t.offset[1] = 1 - t.offset[1] - t.scale[1];
        return t;
    }

    // Materials on the engine's lit shader; the mapping is in docs/formats/gltf.md.
    std::string Material(size_t index) {
        const tinygltf::Material& mat = m_.materials[index];
        const std::string where = At("materials", index);
        // Num refuses such values too, but without saying where. This check names the material's
        // member and returns the value so that it can be used inline.
        auto finite = [&](double v, const std::string& key) {
            if (!std::isfinite(float(v))) Fail(where + "." + key, "not a finite number within float range");
            return v;
        };
        const auto& pbr = mat.pbrMetallicRoughness;
        if (pbr.baseColorFactor.size() != 4)
            Fail(where + ".pbrMetallicRoughness.baseColorFactor", "expected 4 numbers");
        if (!mat.emissiveFactor.empty() && mat.emissiveFactor.size() != 3)
            Fail(where + ".emissiveFactor", "expected 3 numbers");
        rapidjson::StringBuffer sb;
        Writer w(sb);
        w.StartObject();
        Key(w, "name");
        Str(w, ObjectName(mat.name, "Material" + std::to_string(index)));
        Key(w, "shader");
        Str(w, "Prismwork/Diffuse");
        if (mat.alphaMode == "BLEND") {
            Key(w, "renderQueue");
            w.Int(3000);
        } else if (mat.alphaMode != "OPAQUE" && mat.alphaMode != "MASK") {
            Fail(where + ".alphaMode", "\"" + mat.alphaMode + "\" is not OPAQUE, MASK or BLEND");
        }
        Key(w, "colors");
        w.StartObject();
        Key(w, "_Color");
        w.StartArray();
        for (size_t i = 0; i < 4; ++i)
            Num(w, finite(pbr.baseColorFactor[i], "pbrMetallicRoughness.baseColorFactor" + At("", i)));
        w.EndArray();
        // The emission colour is written when there is an emissive texture or a factor other than
        // zero. A texture with a factor of zero thus gets an explicit black instead of whatever
        // the shader would assume.
        if (!mat.emissiveFactor.empty() && (mat.emissiveTexture.index >= 0 ||
                                            std::any_of(mat.emissiveFactor.begin(), mat.emissiveFactor.end(),
                                                        [](double v) { return v != 0; }))) {
            Key(w, "_EmissionColor");
            w.StartArray();
            for (size_t i = 0; i < 3; ++i)
                Num(w, finite(mat.emissiveFactor[i], "emissiveFactor" + At("", i)));
            Num(w, 1);
            w.EndArray();
        }
        w.EndObject();
        Key(w, "floats");
        w.StartObject();
        Key(w, "_Metallic");
        Num(w, finite(pbr.metallicFactor, "pbrMetallicRoughness.metallicFactor"));
        Key(w, "_Glossiness");
        // Roughness and glossiness run in opposite directions: a roughness of 0.3 is written as
        // 0.7.
        Num(w, 1 - finite(pbr.roughnessFactor, "pbrMetallicRoughness.roughnessFactor"));
        if (mat.normalTexture.index >= 0) {
            Key(w, "_BumpScale");
            Num(w, finite(mat.normalTexture.scale, "normalTexture.scale"));
        }
        if (mat.occlusionTexture.index >= 0) {
            Key(w, "_OcclusionStrength");
            Num(w, finite(mat.occlusionTexture.strength, "occlusionTexture.strength"));
        }
        if (mat.alphaMode == "MASK") {
            Key(w, "_Cutoff");
            Num(w, finite(mat.alphaCutoff, "alphaCutoff"));
        }
        w.EndObject();
        // One row per texture the shader takes: the shader's property on one side, the glTF
        // reference on the other. `key` is the member's path for messages. An index below 0 means
        // that the material does not use the texture.
        struct Slot {
            const char* property;
            int texture, texCoord;
            const char* key;
            const tinygltf::ExtensionMap* extensions;
        };
        const Slot slots[] = {
            {"_MainTex", pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord,
             "pbrMetallicRoughness.baseColorTexture", &pbr.baseColorTexture.extensions},
            {"_BumpMap", mat.normalTexture.index, mat.normalTexture.texCoord, "normalTexture",
             &mat.normalTexture.extensions},
            {"_MetallicGlossMap", pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord,
             "pbrMetallicRoughness.metallicRoughnessTexture", &pbr.metallicRoughnessTexture.extensions},
            {"_OcclusionMap", mat.occlusionTexture.index, mat.occlusionTexture.texCoord, "occlusionTexture",
             &mat.occlusionTexture.extensions},
            {"_EmissionMap", mat.emissiveTexture.index, mat.emissiveTexture.texCoord, "emissiveTexture",
             &mat.emissiveTexture.extensions},
        };
        bool anyTexture = false;
        for (const Slot& s : slots) {
            if (s.texture < 0) continue;
            // The "textures" object is opened by the first texture found, so a material without
            // textures does not get an empty one. The flag also decides whether the object is
            // closed after the loop.
            if (!anyTexture) {
                Key(w, "textures");
                w.StartObject();
                anyTexture = true;
            }
            const std::string at = where + "." + s.key;
            const std::string& asset = TextureAsset(s.texture, at + ".index");
            const UvTransform t = TextureTransform(*s.extensions, s.texCoord, at);
            if (t.texCoord != 0)
                Warn(at + ".texCoord", "the shader samples its textures with the first uv set");
            Key(w, s.property);
            w.StartObject();
            Key(w, "asset");
            Str(w, asset);
            Key(w, "scale");
            w.StartArray();
            Num(w, t.scale[0]);
            Num(w, t.scale[1]);
            w.EndArray();
            Key(w, "offset");
            w.StartArray();
            Num(w, t.offset[0]);
            Num(w, t.offset[1]);
            w.EndArray();
            w.EndObject();
        }
        if (anyTexture) w.EndObject();
        w.EndObject();
        // The asset name is restricted to what SafeName allows and made unique, whereas the "name"
        // inside the document keeps more of the original and may repeat.
        const std::string name = names_.Take(SafeName(mat.name, "Material" + std::to_string(index)), "mat");
        others_.push_back({kestrel::AssetKind::Material, name, Bytes(sb), {}});
        return name;
    }

    const std::string& DefaultMaterial() {
        // Created when the first primitive without a material asks for it, then shared. Its values
        // are glTF's defaults: white, metallic 1 and roughness 1, which is glossiness 0. If the
        // file has its own material named "Default", that one has already taken the name and this
        // becomes "Default_2.mat".
        if (defaultMaterial_.empty()) {
            defaultMaterial_ = names_.Take("Default", "mat");
            const std::string json =
                R"({"name":"Default","shader":"Prismwork/Diffuse","colors":{"_Color":[1,1,1,1]},)"
                R"("floats":{"_Metallic":1,"_Glossiness":0}})";
            others_.push_back({kestrel::AssetKind::Material,
                               defaultMaterial_,
                               std::vector<uint8_t>(json.begin(), json.end()),
                               {}});
        }
        return defaultMaterial_;
    }

    struct MeshInfo {
        std::string asset;
        // One entry per primitive in file order, which matches the order of the mesh's submeshes.
        // Repeats are kept for that reason.
        std::vector<std::string> materials;
        std::array<float, 3> min{}, max{};  // the vertices' bounds, in the engine's coordinates
    };

    const MeshInfo& MeshAsset(int meshIndex, int skinIndex) {
        // The skin is part of the key because bone data is stored in the mesh. A mesh "Body" drawn
        // with two skins gives "Body.mesh" and "Body_2.mesh". A skin index of -1 builds it without
        // bones, even if the primitives carry joints. References into meshes_ stay valid as it
        // grows.
        const auto key = std::make_pair(meshIndex, skinIndex);
        if (auto it = meshes_.find(key); it != meshes_.end()) return it->second;
        const tinygltf::Mesh& mesh = m_.meshes[size_t(meshIndex)];
        const std::string where = At("meshes", size_t(meshIndex));
        if (mesh.primitives.empty()) Fail(where + ".primitives", "the mesh has no primitives");
        if (mesh.primitives.size() > kMaxPrimitives)
            Fail(where + ".primitives", std::to_string(mesh.primitives.size()) + " primitives, more than " +
                                            std::to_string(kMaxPrimitives));
        MeshData d;
        d.name = ObjectName(mesh.name, "Mesh" + std::to_string(meshIndex));
        MeshInfo info;
        const tinygltf::Skin* skin = skinIndex >= 0 ? &m_.skins[size_t(skinIndex)] : nullptr;
        if (skin) d.bindposes = Bindposes(skinIndex);
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            const tinygltf::Primitive& prim = mesh.primitives[p];
            Primitive(prim, where + At(".primitives", p), skin, d);
            if (prim.material >= 0 && size_t(prim.material) >= m_.materials.size())
                Fail(where + At(".primitives", p) + ".material",
                     "material " + std::to_string(prim.material) + " does not exist");
            info.materials.push_back(prim.material >= 0 ? materialNames_[size_t(prim.material)]
                                                        : DefaultMaterial());
        }
        // Must come before the bounds are taken. When it does its work it drops vertices that no
        // triangle uses, and the bounds then fit what is left.
        if (options_.optimize) Optimize(d);
        // One pass per axis: k picks x, y or z and v steps from vertex to vertex. The first vertex
        // seeds both ends, so the result does not wrongly include the origin.
        for (size_t k = 0; k < 3 && k < d.positions.size(); ++k) {
            info.min[k] = info.max[k] = d.positions[k];
            for (size_t v = k; v < d.positions.size(); v += 3) {
                info.min[k] = std::min(info.min[k], d.positions[v]);
                info.max[k] = std::max(info.max[k], d.positions[v]);
            }
        }
        info.asset = names_.Take(SafeName(mesh.name, "Mesh" + std::to_string(meshIndex)), "mesh");
        others_.push_back({kestrel::AssetKind::Mesh, info.asset, MeshJson(d), {}});
        return meshes_[key] = std::move(info);
    }

    std::vector<float> Bindposes(int skinIndex) {
        // Returns one mirrored matrix per joint in the skin's order, which is also the order that
        // bone indices and the renderer's bone list use.
        const tinygltf::Skin& skin = m_.skins[size_t(skinIndex)];
        const std::string where = At("skins", size_t(skinIndex));
        if (skin.joints.empty()) Fail(where + ".joints", "the skin has no joints");
        if (skin.joints.size() > kMaxBones)
            Fail(where + ".joints",
                 std::to_string(skin.joints.size()) + " joints, more than " + std::to_string(kMaxBones));
        std::set<int> seen;
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            const int n = skin.joints[j];
            if (n < 0 || size_t(n) >= m_.nodes.size())
                Fail(where + At(".joints", j), "node " + std::to_string(n) + " does not exist");
            if (!seen.insert(n).second)
                Fail(where + At(".joints", j), "node " + std::to_string(n) + " is listed twice");
            // The renderer refers to its bones by path, and a node outside the scene has none.
            // Object later looks these paths up without checking.
            if (!placed_.count(n))
                Fail(where + At(".joints", j), "node " + std::to_string(n) + " is not part of the scene");
        }
        if (skin.skeleton >= 0 && (size_t(skin.skeleton) >= m_.nodes.size()))
            Fail(where + ".skeleton", "node " + std::to_string(skin.skeleton) + " does not exist");
        std::vector<float> out(skin.joints.size() * 16, 0.0f);
        if (skin.inverseBindMatrices < 0) {
            // Without matrices in the file each joint gets the identity, with ones at 0, 5, 10 and
            // 15. Mirroring would not change an identity, so it is skipped.
            for (size_t j = 0; j < skin.joints.size(); ++j)
                for (size_t i = 0; i < 4; ++i)
                    out[j * 16 + i * 5] = 1;
            return out;
        }
        const std::vector<float> m =
            ReadFloats(m_, skin.inverseBindMatrices, where + ".inverseBindMatrices", kMat4);
        // More matrices than joints are accepted and the surplus is ignored, as the copy stops at
        // the size of `out`. Fewer are an error.
        if (m.size() / 16 < skin.joints.size())
            Fail(where + ".inverseBindMatrices", std::to_string(m.size() / 16) + " matrices for " +
                                                     std::to_string(skin.joints.size()) + " joints");
        std::copy(m.begin(), m.begin() + std::ptrdiff_t(out.size()), out.begin());
        for (size_t j = 0; j < skin.joints.size(); ++j)
            MirrorMatrix(&out[j * 16]);
        return out;
    }

    void Primitive(const tinygltf::Primitive& prim, const std::string& where, const tinygltf::Skin* skin,
                   MeshData& d) {
        const std::string attr = where + ".attributes";
        auto find = [&](const char* name) {
            auto it = prim.attributes.find(name);
            return it == prim.attributes.end() ? -1 : it->second;
        };
        const int posIndex = find("POSITION");
        if (posIndex < 0) Fail(attr, "the primitive has no POSITION");
        const std::vector<float> pos = ReadFloats(m_, posIndex, attr + ".POSITION", kVec3Float);
        // `first` is the number of vertices before this primitive. It has to be taken before
        // positions are appended, as the fill for earlier vertices and the shift of the indices
        // both use it.
        const size_t count = pos.size() / 3, first = d.vertexCount();
        if (first + count > kMaxMeshVertices)
            Fail(attr + ".POSITION", "the mesh would have " + std::to_string(first + count) +
                                         " vertices, more than " + std::to_string(kMaxMeshVertices));
        vertexTotal_ += count;
        if (vertexTotal_ > kMaxVertices)
            Fail(attr + ".POSITION",
                 "the meshes have more than " + std::to_string(kMaxVertices) + " vertices");
        // Names that begin with "_" are application-specific in glTF and are passed over without a
        // warning. Joints and weights are on the list although they are read just for a mesh with
        // a skin.
        for (const auto& [name, index] : prim.attributes)
            if (name != "POSITION" && name != "NORMAL" && name != "TANGENT" && name != "TEXCOORD_0" &&
                name != "TEXCOORD_1" && name != "COLOR_0" && name != "JOINTS_0" && name != "WEIGHTS_0" &&
                name != "JOINTS_1" && name != "WEIGHTS_1" && name.compare(0, 1, "_") != 0)
                Warn(attr + "." + name, "not imported");
        if (!prim.targets.empty()) Warn(where + ".targets", "morph targets are not imported");
        // A stream one primitive has and another lacks is filled with `fill` for the other.
        auto stream = [&](const char* name, const Expect& expect, std::vector<float>& out, bool& has,
                          size_t width, std::array<float, 4> fill, auto&& convert) {
            // Keeps the streams the same length as the positions. If a first primitive of 4
            // vertices has no normals and a second of 3 does, the second call adds 4 fills and
            // then its 3 values. If it is the other way round, the fills are added at the end. A
            // stream that no primitive has stays empty. Fills are written as given, without
            // `convert`.
            const int index = find(name);
            if (index < 0) {
                if (has) {
                    for (size_t v = 0; v < count; ++v)
                        out.insert(out.end(), fill.begin(), fill.begin() + std::ptrdiff_t(width));
                }
                return;
            }
            AccessorView view;
            std::vector<float> f = ReadFloats(m_, index, attr + "." + name, expect, &view);
            if (view.count != count)
                Fail(attr + "." + name,
                     std::to_string(view.count) + " elements for " + std::to_string(count) + " vertices");
            if (!has) {
                has = true;
                for (size_t v = 0; v < first; ++v)
                    out.insert(out.end(), fill.begin(), fill.begin() + std::ptrdiff_t(width));
            }
            const size_t comps = size_t(view.components);
            for (size_t v = 0; v < count; ++v) {
                // Starting from the fill supplies the components that the file leaves out: a VEC3
                // colour keeps the fill's 1 as its alpha.
                std::array<float, 4> e = fill;
                for (size_t c = 0; c < comps && c < 4; ++c)
                    e[c] = f[v * comps + c];
                convert(e);
                out.insert(out.end(), e.begin(), e.begin() + std::ptrdiff_t(width));
            }
        };
        for (size_t v = 0; v < count; ++v) {
            d.positions.push_back(-pos[v * 3]);
            d.positions.push_back(pos[v * 3 + 1]);
            d.positions.push_back(pos[v * 3 + 2]);
        }
        auto mirror3 = [](std::array<float, 4>& e) { e[0] = -e[0]; };
        auto tangent = [](std::array<float, 4>& e) {
            e[0] = -e[0];
            e[3] = -e[3];
        };
        auto uv = [](std::array<float, 4>& e) { e[1] = 1 - e[1]; };
        auto same = [](std::array<float, 4>&) {};
        stream("NORMAL", kVec3Float, d.normals, d.hasNormals, 3, {0, 0, 0, 0}, mirror3);
        stream("TANGENT", kVec4Float, d.tangents, d.hasTangents, 4, {1, 0, 0, 1}, tangent);
        stream("COLOR_0", kColor, d.colors, d.hasColors, 4, {1, 1, 1, 1}, same);
        stream("TEXCOORD_0", kVec2Uv, d.uv, d.hasUv, 2, {0, 0, 0, 0}, uv);
        stream("TEXCOORD_1", kVec2Uv, d.uv2, d.hasUv2, 2, {0, 0, 0, 0}, uv);
        if (skin) Weights(prim, attr, skin, count, d);

        // Indices, as a triangle list.
        std::vector<uint32_t> idx;
        if (prim.indices >= 0) {
            idx = ReadInts(m_, prim.indices, where + ".indices", kIndices);
            // Compared with this primitive's own vertex count, since the indices are not yet
            // shifted by `first`. Testing later would let an index reach into another primitive's
            // vertices.
            for (size_t i = 0; i < idx.size(); ++i)
                if (idx[i] >= count)
                    Fail(where + ".indices", "index " + std::to_string(i) + " is " + std::to_string(idx[i]) +
                                                 ", past the last of " + std::to_string(count) + " vertices");
        } else {
            idx.resize(count);
            for (size_t i = 0; i < count; ++i)
                idx[i] = uint32_t(i);
        }
        const int mode = prim.mode < 0 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
        std::vector<uint32_t> tri;
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            if (idx.size() % 3 != 0)
                Fail(prim.indices >= 0 ? where + ".indices" : attr + ".POSITION",
                     std::to_string(idx.size()) + " indices do not make whole triangles");
            tri = std::move(idx);
        } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP || mode == TINYGLTF_MODE_TRIANGLE_FAN) {
            if (idx.size() < 3) Fail(where + ".indices", "fewer than 3 indices make no triangle");
            // Turns strips and fans into separate triangles. Indices 0, 1, 2, 3 give (0,1,2) and
            // (0,2,3) as a fan, and (0,1,2) and (2,1,3) as a strip. Odd triangles of a strip swap
            // their first two corners, as they would otherwise face the other way.
            for (size_t i = 2; i < idx.size(); ++i) {
                if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
                    tri.insert(tri.end(), {idx[0], idx[i - 1], idx[i]});
                else if (i % 2 == 0)
                    tri.insert(tri.end(), {idx[i - 2], idx[i - 1], idx[i]});
                else
                    tri.insert(tri.end(), {idx[i - 1], idx[i - 2], idx[i]});
            }
        } else {
            Fail(where + ".mode",
                 "mode " + std::to_string(mode) + " (points or lines) is not supported, only triangles");
        }
        // Counted after the expansion, because that is what gets stored: a strip of 1000 indices
        // becomes 2994.
        indexTotal_ += tri.size();
        if (indexTotal_ > kMaxIndices)
            Fail(where + ".indices", "the meshes have more than " + std::to_string(kMaxIndices) + " indices");
        // Makes the indices count from the start of the mesh. The cap on vertices per mesh keeps
        // the sum far below the limit of 32 bits.
        for (uint32_t& i : tri)
            i += uint32_t(first);
        d.submeshes.push_back(std::move(tri));
    }

    // Up to 8 influences (JOINTS_0/1, WEIGHTS_0/1); the 4 largest are kept and normalised.
    void Weights(const tinygltf::Primitive& prim, const std::string& attr, const tinygltf::Skin* skin,
                 size_t count, MeshData& d) {
        // Appends exactly 4 joints and 4 weights for each vertex of the primitive, or fails. The
        // second set is optional, but the two attributes of a set must come together and cover all
        // vertices.
        std::vector<uint32_t> joints[2];
        std::vector<float> weights[2];
        for (int set = 0; set < 2; ++set) {
            const std::string j = "JOINTS_" + std::to_string(set), w = "WEIGHTS_" + std::to_string(set);
            auto ji = prim.attributes.find(j), wi = prim.attributes.find(w);
            if (ji == prim.attributes.end() && wi == prim.attributes.end()) {
                if (set == 0)
                    Fail(attr,
                         "the mesh is drawn with a skin but the primitive has no JOINTS_0 and WEIGHTS_0");
                continue;
            }
            if (ji == prim.attributes.end() || wi == prim.attributes.end())
                Fail(attr, j + " and " + w + " come together");
            joints[set] = ReadInts(m_, ji->second, attr + "." + j, kJoints);
            weights[set] = ReadFloats(m_, wi->second, attr + "." + w, kWeights);
            if (joints[set].size() != count * 4)
                Fail(attr + "." + j, std::to_string(joints[set].size() / 4) + " elements for " +
                                         std::to_string(count) + " vertices");
            if (weights[set].size() != count * 4)
                Fail(attr + "." + w, std::to_string(weights[set].size() / 4) + " elements for " +
                                         std::to_string(count) + " vertices");
        }
        for (size_t v = 0; v < count; ++v) {
            std::vector<std::pair<float, uint32_t>> inf;
            for (int set = 0; set < 2; ++set) {
                if (joints[set].empty()) continue;
                for (size_t k = 0; k < 4; ++k) {
                    const float wgt = weights[set][v * 4 + k];
                    const uint32_t joint = joints[set][v * 4 + k];
                    const std::string at = attr + ".WEIGHTS_" + std::to_string(set);
                    if (wgt < 0) Fail(at, "vertex " + std::to_string(v) + " has a negative weight");
                    // Skipped before the joint is looked at, so the unused slots of a vertex may
                    // hold any joint number without causing an error.
                    if (wgt == 0) continue;
                    if (joint >= skin->joints.size())
                        Fail(attr + ".JOINTS_" + std::to_string(set),
                             "vertex " + std::to_string(v) + " names joint " + std::to_string(joint) +
                                 " of a skin with " + std::to_string(skin->joints.size()));
                    inf.push_back({wgt, joint});
                }
            }
            // Puts the largest weights first. The stable sort keeps equal weights in file order,
            // so which of them survives the cut to 4 does not vary between runs.
            std::stable_sort(inf.begin(), inf.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            if (inf.size() > 4) inf.resize(4);
            // Sums the weights that are kept, after the cut, so the result adds up to 1. Weights
            // 0.4, 0.2, 0.2, 0.1, 0.1 lose the last one, leaving a sum of 0.9 and about 0.444,
            // 0.222, 0.222, 0.111.
            double sum = 0;
            for (const auto& i : inf)
                sum += i.first;
            if (!(sum > 0))
                Fail(attr + ".WEIGHTS_0", "vertex " + std::to_string(v) + " has no weight on any joint");
            for (size_t k = 0; k < 4; ++k) {
                d.bones.push_back(k < inf.size() ? inf[k].second : 0);
                d.weights.push_back(k < inf.size() ? float(inf[k].first / sum) : 0.0f);
            }
        }
    }

    void Optimize(MeshData& d) {
#ifdef ARDENVALE_HAVE_MESHOPTIMIZER
        // Reorders triangles and vertices for faster drawing and leaves the shape as it is. In a
        // build without meshoptimizer the function does nothing, so callers cannot count on unused
        // vertices being removed.
        const size_t n = d.vertexCount();
        std::vector<uint32_t> all;
        for (auto& sub : d.submeshes) {
            // Done for each submesh by itself, so triangles stay with their material. The joined
            // list afterwards lets one vertex order serve all submeshes.
            meshopt_optimizeVertexCache(sub.data(), sub.data(), sub.size(), n);
            all.insert(all.end(), sub.begin(), sub.end());
        }
        std::vector<uint32_t> remap(n);
        // Numbers the vertices in the order of their first use: for indices 5, 2, 5 vertex 5
        // becomes 0 and vertex 2 becomes 1, and `kept` is 2. Vertices that no index uses are
        // marked ~0u and dropped below.
        const size_t kept = meshopt_optimizeVertexFetchRemap(remap.data(), all.data(), all.size(), n);
        // Moves one stream to the new order. Each per-vertex stream has to go through it with its
        // own width, and the bones through the copy of it further down; one left out would no
        // longer match the others. Absent streams are empty and stay so.
        auto apply = [&](std::vector<float>& s, size_t width) {
            if (s.empty()) return;
            std::vector<float> out(kept * width);
            for (size_t v = 0; v < n; ++v)
                if (remap[v] != ~0u) std::copy_n(&s[v * width], width, &out[remap[v] * width]);
            s = std::move(out);
        };
        apply(d.positions, 3);
        apply(d.normals, 3);
        apply(d.tangents, 4);
        apply(d.colors, 4);
        apply(d.uv, 2);
        apply(d.uv2, 2);
        apply(d.weights, 4);
        if (!d.bones.empty()) {
            std::vector<uint32_t> out(kept * 4);
            for (size_t v = 0; v < n; ++v)
                if (remap[v] != ~0u) std::copy_n(&d.bones[v * 4], 4, &out[remap[v] * 4]);
            d.bones = std::move(out);
        }
        for (auto& sub : d.submeshes)
            for (uint32_t& i : sub)
                i = remap[i];
#else
        (void)d;
#endif
    }

    static std::vector<uint8_t> MeshJson(const MeshData& d) {
        rapidjson::StringBuffer sb;
        Writer w(sb);
        w.StartObject();
        Key(w, "name");
        Str(w, d.name);
        Key(w, "vertices");
        Nums(w, d.positions.data(), d.positions.size());
        auto opt = [&](const char* key, const std::vector<float>& s, bool has) {
            if (!has) return;
            Key(w, key);
            Nums(w, s.data(), s.size());
        };
        opt("normals", d.normals, d.hasNormals);
        opt("tangents", d.tangents, d.hasTangents);
        opt("colors", d.colors, d.hasColors);
        opt("uv", d.uv, d.hasUv);
        opt("uv2", d.uv2, d.hasUv2);
        Key(w, "submeshes");
        w.StartArray();
        for (const auto& sub : d.submeshes) {
            w.StartArray();
            for (uint32_t i : sub)
                w.Uint(i);
            w.EndArray();
        }
        w.EndArray();
        // Bind poses are present exactly when the mesh was built with a skin, as Bindposes refuses
        // a skin without joints. They therefore decide whether bone data is written at all.
        if (!d.bindposes.empty()) {
            Key(w, "boneIndices");
            w.StartArray();
            for (uint32_t b : d.bones)
                w.Uint(b);
            w.EndArray();
            opt("boneWeights", d.weights, true);
            opt("bindposes", d.bindposes, true);
        }
        w.EndObject();
        return Bytes(sb);
    }

    // One clip per animation; weights channels are left out with a warning.
    std::string Clip(size_t index) {
        const tinygltf::Animation& anim = m_.animations[index];
        const std::string where = At("animations", index);
        const std::string clipName = ObjectName(anim.name, "Animation" + std::to_string(index));
        // Tracks go to a buffer of their own because the clip's length stands before them in the
        // document and is known after the last channel. The finished array is inserted as raw JSON
        // below.
        rapidjson::StringBuffer body;
        Writer w(body);
        w.StartArray();
        size_t tracks = 0, keys = 0;
        double length = 0;
        for (size_t c = 0; c < anim.channels.size(); ++c) {
            const tinygltf::AnimationChannel& ch = anim.channels[c];
            const std::string at = where + At(".channels", c);
            if (ch.sampler < 0 || size_t(ch.sampler) >= anim.samplers.size())
                Fail(at + ".sampler", "sampler " + std::to_string(ch.sampler) + " does not exist");
            if (ch.target_path == "weights") {
                Warn(at, "morph target weights are not imported");
                continue;
            }
            if (ch.target_path != "translation" && ch.target_path != "rotation" && ch.target_path != "scale")
                Fail(at + ".target.path",
                     "\"" + ch.target_path + "\" is not translation, rotation, scale or weights");
            if (ch.target_node < 0) {
                Warn(at, "the channel has no target node");
                continue;
            }
            if (size_t(ch.target_node) >= m_.nodes.size())
                Fail(at + ".target.node", "node " + std::to_string(ch.target_node) + " does not exist");
            auto placed = placed_.find(ch.target_node);
            // A node outside the scene has no object in the template that the track could move, so
            // the channel is dropped with a warning. If all channels are dropped, the clip is
            // still written, with no tracks and length 0.
            if (placed == placed_.end()) {
                Warn(at + ".target.node",
                     "node " + std::to_string(ch.target_node) + " is not part of the scene");
                continue;
            }
            const tinygltf::AnimationSampler& s = anim.samplers[size_t(ch.sampler)];
            const std::string sat = where + At(".samplers", size_t(ch.sampler));
            std::string interpolation;
            size_t perKey = 1;
            if (s.interpolation == "LINEAR")
                interpolation = "linear";
            else if (s.interpolation == "STEP")
                interpolation = "step";
            else if (s.interpolation == "CUBICSPLINE")
                interpolation = "cubicspline", perKey = 3;
            else
                Fail(sat + ".interpolation",
                     "\"" + s.interpolation + "\" is not LINEAR, STEP or CUBICSPLINE");
            const std::vector<float> times = ReadFloats(m_, s.input, sat + ".input", kTimes);
            for (size_t k = 0; k < times.size(); ++k) {
                if (times[k] < 0) Fail(sat + ".input", "key " + std::to_string(k) + " has a negative time");
                // Times must strictly increase, so two equal times are refused as well as a step
                // back. That makes the last time the greatest, which the length check and the
                // clip's length rely on.
                if (k > 0 && !(times[k] > times[k - 1]))
                    Fail(sat + ".input",
                         "key " + std::to_string(k) + " does not come after the key before it");
            }
            if (times.back() > kMaxClipLength)
                Fail(sat + ".input",
                     "the clip is longer than " + std::to_string(int(kMaxClipLength)) + " seconds");
            const bool rotation = ch.target_path == "rotation";
            const size_t width = rotation ? 4 : 3;
            std::vector<float> values =
                ReadFloats(m_, s.output, sat + ".output", rotation ? kRotations : kVec3Float);
            if (values.size() != times.size() * perKey * width)
                Fail(sat + ".output", std::to_string(values.size() / width) + " values for " +
                                          std::to_string(times.size()) + " keys");
            if (++tracks > kMaxTracks) Fail(where, "more than " + std::to_string(kMaxTracks) + " tracks");
            keys += times.size();
            keyTotal_ += times.size();
            if (keys > kMaxClipKeys) Fail(where, "more than " + std::to_string(kMaxClipKeys) + " keys");
            if (keyTotal_ > kMaxKeys)
                Fail(where, "the clips have more than " + std::to_string(kMaxKeys) + " keys");
            // Mirrors x as for the nodes. For cubic splines the loop covers the tangents too,
            // which is right because a change of sign applies to a slope as it does to a value.
            // Scales stay as they are.
            for (size_t v = 0; v < values.size(); v += width) {
                if (rotation) {
                    values[v + 1] = -values[v + 1];
                    values[v + 2] = -values[v + 2];
                } else if (ch.target_path == "translation") {
                    values[v] = -values[v];
                }
            }
            length = std::max(length, double(times.back()));
            w.StartObject();
            Key(w, "path");
            Str(w, placed->second);
            Key(w, "property");
            Str(w, ch.target_path == "translation" ? "position" : ch.target_path);
            Key(w, "interpolation");
            Str(w, interpolation);
            Key(w, "times");
            Nums(w, times.data(), times.size());
            Key(w, "values");
            Nums(w, values.data(), values.size());
            w.EndObject();
        }
        w.EndArray();
        rapidjson::StringBuffer sb;
        Writer c(sb);
        c.StartObject();
        Key(c, "format");
        c.Int(1);
        Key(c, "name");
        Str(c, clipName);
        Key(c, "length");
        Num(c, length);
        Key(c, "frameRate");
        c.Int(30);
        Key(c, "wrapMode");
        Str(c, "default");  // the playing component's wrap mode decides
        Key(c, "tracks");
        c.RawValue(body.GetString(), body.GetSize(), rapidjson::kArrayType);
        Key(c, "events");
        c.StartArray();
        c.EndArray();
        c.EndObject();
        const std::string name =
            names_.Take(SafeName(anim.name, "Animation" + std::to_string(index)), "anim");
        others_.push_back({kestrel::AssetKind::AnimationClip, name, Bytes(sb), {}});
        return name;
    }

    Trs LocalTransform(int node) {
        const tinygltf::Node& n = m_.nodes[size_t(node)];
        const std::string where = At("nodes", size_t(node));
        Trs t;
        // A matrix takes precedence, and translation, rotation and scale are then not read. The
        // result is in the engine's coordinates, with the mirror applied last to both forms.
        if (!n.matrix.empty()) {
            if (!Decompose(n.matrix, t)) Warn(where + ".matrix", "shear or projection left out");
        } else {
            if (!n.translation.empty()) t.t = {n.translation[0], n.translation[1], n.translation[2]};
            if (!n.scale.empty()) t.s = {n.scale[0], n.scale[1], n.scale[2]};
            if (!n.rotation.empty()) {
                // Brings the quaternion to unit length, since files store rounded values. A zero
                // quaternion has no direction to scale and is refused.
                const double len = std::sqrt(n.rotation[0] * n.rotation[0] + n.rotation[1] * n.rotation[1] +
                                             n.rotation[2] * n.rotation[2] + n.rotation[3] * n.rotation[3]);
                if (!(len > 0) || !std::isfinite(len))
                    Fail(where + ".rotation", "not a rotation (zero length)");
                t.r = {n.rotation[0] / len, n.rotation[1] / len, n.rotation[2] / len, n.rotation[3] / len};
            }
        }
        for (double v : t.s)
            if (!std::isfinite(float(v))) Fail(where, "the scale is too large");
        for (double v : t.t)
            if (!std::isfinite(float(v))) Fail(where, "the translation is too large");
        t.t[0] = -t.t[0];
        t.r[1] = -t.r[1];
        t.r[2] = -t.r[2];
        return t;
    }

    void Object(Writer& w, int node) {
        const tinygltf::Node& n = m_.nodes[size_t(node)];
        w.StartObject();
        Key(w, "name");
        Str(w, objectName_[node]);
        const Trs t = LocalTransform(node);
        // Parts equal to the identity are left out of the document. Mirroring can turn 0 into -0,
        // but the two compare equal, so such a node still counts as not moved.
        const bool moved = t.t != std::array<double, 3>{0, 0, 0};
        const bool turned = t.r != std::array<double, 4>{0, 0, 0, 1};
        const bool scaled = t.s != std::array<double, 3>{1, 1, 1};
        if (moved || turned || scaled) {
            Key(w, "transform");
            w.StartObject();
            if (moved) {
                Key(w, "position");
                w.StartArray();
                for (double v : t.t)
                    Num(w, v);
                w.EndArray();
            }
            if (turned) {
                Key(w, "rotation");
                w.StartArray();
                for (double v : t.r)
                    Num(w, v);
                w.EndArray();
            }
            if (scaled) {
                Key(w, "scale");
                w.StartArray();
                for (double v : t.s)
                    Num(w, v);
                w.EndArray();
            }
            w.EndObject();
        }
        if (n.mesh >= 0) {
            // Found in meshes_, because Run has already built the mesh of each node in the scene.
            // The reference is used by the lambda and the collider below and stays valid
            // throughout.
            const MeshInfo& mesh = MeshAsset(n.mesh, n.skin);
            materialSlots_ += mesh.materials.size();
            if (materialSlots_ > kMaxMaterialSlots)
                Fail(At("nodes", size_t(node)) + ".mesh",
                     "the renderers list more than " + std::to_string(kMaxMaterialSlots) + " materials");
            Key(w, "components");
            w.StartArray();
            // Shared by both kinds of renderer. The list follows the mesh's submeshes, one
            // material for each.
            auto materials = [&] {
                Key(w, "materials");
                w.StartArray();
                for (const std::string& m : mesh.materials)
                    AssetRef(w, m);
                w.EndArray();
            };
            if (n.skin < 0) {
                w.StartObject();
                Key(w, "type");
                Str(w, "MeshFilter");
                Key(w, "fields");
                w.StartObject();
                Key(w, "mesh");
                AssetRef(w, mesh.asset);
                w.EndObject();
                w.EndObject();
                w.StartObject();
                Key(w, "type");
                Str(w, "MeshRenderer");
                Key(w, "fields");
                w.StartObject();
                materials();
                Key(w, "sortingOrder");
                w.Int(0);
                w.EndObject();
                w.EndObject();
            } else {
                const tinygltf::Skin& skin = m_.skins[size_t(n.skin)];
                w.StartObject();
                Key(w, "type");
                Str(w, "SkinnedMeshRenderer");
                Key(w, "fields");
                w.StartObject();
                Key(w, "mesh");
                AssetRef(w, mesh.asset);
                materials();
                Key(w, "bones");
                w.StartArray();
                // The order must be that of the skin's joints, because the bone indices in the
                // mesh are positions in this list.
                for (int j : skin.joints)
                    ObjectRef(w, placed_[j]);
                w.EndArray();
                Key(w, "rootBone");
                ObjectRef(w, placed_[RootBone(n.skin)]);
                w.EndObject();
                w.EndObject();
            }
            Collider(w, mesh);
            w.EndArray();
        }
        if (!n.children.empty()) {
            Key(w, "children");
            w.StartArray();
            // Visits children in the order in which PlaceChildren named them. The recursion is
            // bounded by kMaxNodeDepth.
            for (int c : n.children)
                Object(w, c);
            w.EndArray();
        }
        w.EndObject();
    }

    /// The collider the options give a node with this mesh (docs/formats/gltf.md, "Colliders").
    void Collider(Writer& w, const MeshInfo& mesh) {
        if (options_.colliders == GltfColliders::None) return;
        w.StartObject();
        Key(w, "type");
        if (options_.colliders == GltfColliders::Box) {
            Str(w, "BoxCollider");
            Key(w, "fields");
            w.StartObject();
            float center[3], size[3];
            // The box is the bounds of the mesh in its own coordinates: from -1 to 3 on an axis
            // gives centre 1 and size 4. A flat mesh has size 0 on one axis.
            for (size_t k = 0; k < 3; ++k) {
                center[k] = (mesh.min[k] + mesh.max[k]) * 0.5f;
                size[k] = mesh.max[k] - mesh.min[k];
            }
            Key(w, "center");
            Nums(w, center, 3);
            Key(w, "size");
            Nums(w, size, 3);
        } else {
            Str(w, "MeshCollider");
            Key(w, "fields");
            w.StartObject();
            Key(w, "sharedMesh");
            AssetRef(w, mesh.asset);
            Key(w, "convex");
            w.Bool(options_.colliders == GltfColliders::Convex);
        }
        w.EndObject();
        w.EndObject();
    }

    /// The skin's skeleton node when it is in the scene, else the topmost joint above the first.
    int RootBone(int skinIndex) {
        const tinygltf::Skin& skin = m_.skins[size_t(skinIndex)];
        if (skin.skeleton >= 0 && placed_.count(skin.skeleton)) return skin.skeleton;
        // Climbs from the first joint to the root and keeps the last joint met, passing over nodes
        // between them that are not joints. With joints 5 and 3 and parents 5 to 4 to 3, the
        // answer is 3. Joints that are not above the first one do not affect the result.
        const std::set<int> joints(skin.joints.begin(), skin.joints.end());
        int top = skin.joints[0];
        for (int p = parent_[size_t(top)]; p >= 0; p = parent_[size_t(p)])
            if (joints.count(p)) top = p;
        return top;
    }

    void Template(const std::vector<int>& roots, const std::vector<std::string>& clips) {
        // Writes the object under which the scene's roots hang. Clip paths begin below this
        // object, so the Animation component sits on it. The first animation is the default clip
        // and starts by itself.
        rapidjson::StringBuffer sb;
        Writer w(sb);
        w.StartObject();
        Key(w, "format");
        w.Int(1);
        Key(w, "root");
        w.StartObject();
        Key(w, "name");
        Str(w, ObjectName(options_.rootName, "Model"));
        if (!clips.empty()) {
            Key(w, "components");
            w.StartArray();
            w.StartObject();
            Key(w, "type");
            Str(w, "Animation");
            Key(w, "fields");
            w.StartObject();
            Key(w, "clip");
            AssetRef(w, clips[0]);
            Key(w, "clips");
            w.StartArray();
            for (const std::string& c : clips)
                AssetRef(w, c);
            w.EndArray();
            Key(w, "playAutomatically");
            w.Bool(true);
            Key(w, "wrapMode");
            w.Int(0);
            w.EndObject();
            w.EndObject();
            w.EndArray();
        }
        if (!roots.empty()) {
            Key(w, "children");
            w.StartArray();
            for (int r : roots)
                Object(w, r);
            w.EndArray();
        }
        w.EndObject();
        w.EndObject();
        const std::string name = names_.Take(SafeName(options_.rootName, "Model"), "json");
        others_.push_back({kestrel::AssetKind::ObjectTemplate, name, Bytes(sb), {}});
    }

    // References to the caller's model and options, which must outlive the importer. ImportGltf
    // keeps both alive until Run returns.
    const tinygltf::Model& m_;
    const GltfImportOptions& options_;
    NameSet names_;
    GltfImportResult result_;
    // Kept apart so that Run can put textures ahead of the assets that name them. Template relies
    // on being the last to add to `others_`.
    std::vector<GltfAsset> textures_, others_;
    std::vector<int> parent_, sceneOrder_;
    std::map<int, std::string> placed_;  // node → reference path from the template root
    // The object's own name, which is the last part of its path in placed_. Both maps have entries
    // for exactly the nodes of the scene.
    std::map<int, std::string> objectName_;
    // Texture assets by image and settings: one image sampled two ways is stored twice.
    std::map<std::pair<int, std::array<uint8_t, 2>>, std::string> imageAssets_;
    std::map<int, kestrel::TextureImportSettings> samplerSettings_;
    std::vector<std::string> materialNames_;
    std::string defaultMaterial_;
    // Keyed by mesh and skin index, with -1 for no skin.
    std::map<std::pair<int, int>, MeshInfo> meshes_;
    // Running totals for the whole file, compared with the limits at the top as each mesh, clip or
    // renderer is added.
    size_t vertexTotal_ = 0, indexTotal_ = 0, keyTotal_ = 0, materialSlots_ = 0;
};

}  // namespace

// Tells whether the `optimize` option has an effect in this build. It tests the same macro as
// Importer::Optimize, and the two must stay in step.
bool GltfOptimizeAvailable() {
#ifdef ARDENVALE_HAVE_MESHOPTIMIZER
    return true;
#else
    return false;
#endif
}

GltfImportResult ImportGltf(std::span<const uint8_t> bytes, const GltfImportOptions& options) {
    // The size test comes first so that a file shorter than the magic is not read past its end.
    // Anything without the magic is treated as JSON text.
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    std::string_view json;
    if (binary) {
        json = CheckGlb(bytes);
    } else {
        json = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (json.empty()) Fail("$", "the file is empty");
    }
    // The loader calls below take the size as an unsigned int; a larger size would be cut down by
    // the casts without notice.
    if (bytes.size() > std::numeric_limits<unsigned int>::max()) Fail("$", "the file is larger than 4 GiB");
    CheckJsonDepth(json);

    FileAccess access;
    // Made canonical once here, since InsideRoot compares it with canonical paths. An empty option
    // leaves the root empty, and then external files are refused.
    if (!options.root.empty()) access.root = fs::weakly_canonical(options.root);
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepImageBytes, nullptr);
    // The loader keeps the address of `access`, which therefore has to live until loading is done.
    loader.SetFsCallbacks({FileExistsInRoot, ExpandNothing, ReadFileInRoot, WriteNothing, &access});
    tinygltf::Model model;
    std::string err, warn;
    const std::string baseDir = options.baseDir.string();
    bool ok;
    // Exceptions from the parser are turned into the same kind of failure as a false return, so a
    // caller sees a GltfError in both cases.
    try {
        ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), unsigned(bytes.size()),
                                                  baseDir)
                    : loader.LoadASCIIFromString(&model, &err, &warn, json.data(), unsigned(json.size()),
                                                 baseDir);
    } catch (const std::exception& e) {
        ok = false;
        err = e.what();
    }
    if (!ok) Fail("", "not a glTF file tinygltf can read: " + OneLine(err.empty() ? "no reason given" : err));
    return Importer(model, options).Run();
}

}  // namespace pack
