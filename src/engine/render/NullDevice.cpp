/*
 * Stands in for a graphics device by bookkeeping alone. Create calls take a handle from one shared
 * counter and enter it in the live map of its kind; later calls that name a handle check it
 * against that map first, then append a DeviceCall. Because the check comes before the record, a
 * call refused with GpuError leaves no entry in the list. Names, program sources and target
 * colours sit in side maps that destruction does not clear, so they can still be looked up after
 * the resource is gone.
 */
#include "engine/render/NullDevice.h"

namespace kestrel {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new DeviceOp without a name. The final "?" covers a value outside the enumerators.
const char* DeviceOpName(DeviceOp op) {
    switch (op) {
        case DeviceOp::CreateTexture:
            return "CreateTexture";
        case DeviceOp::UploadTexture:
            return "UploadTexture";
        case DeviceOp::SetSampling:
            return "SetSampling";
        case DeviceOp::GenerateMipmaps:
            return "GenerateMipmaps";
        case DeviceOp::DestroyTexture:
            return "DestroyTexture";
        case DeviceOp::CreateTarget:
            return "CreateTarget";
        case DeviceOp::DestroyTarget:
            return "DestroyTarget";
        case DeviceOp::CreateMesh:
            return "CreateMesh";
        case DeviceOp::UpdateMesh:
            return "UpdateMesh";
        case DeviceOp::DestroyMesh:
            return "DestroyMesh";
        case DeviceOp::CreateProgram:
            return "CreateProgram";
        case DeviceOp::DestroyProgram:
            return "DestroyProgram";
        case DeviceOp::SetTarget:
            return "SetTarget";
        case DeviceOp::SetViewport:
            return "SetViewport";
        case DeviceOp::Clear:
            return "Clear";
        case DeviceOp::Draw:
            return "Draw";
        case DeviceOp::CopyTarget:
            return "CopyTarget";
        case DeviceOp::Present:
            return "Present";
        case DeviceOp::SetScreenSamples:
            return "SetScreenSamples";
    }
    return "?";
}

NullDevice::NullDevice(int screenWidth, int screenHeight)
    : width_(screenWidth), height_(screenHeight), viewport_{0, 0, screenWidth, screenHeight} {}

// Adds nothing to the call list and leaves viewport_ as it was; that changes only through
// SetViewport.
void NullDevice::ResizeScreen(int width, int height) {
    width_ = width;
    height_ = height;
}

void NullDevice::SetScreenSamples(int samples) {
    // The value kept and recorded is what ValidSamples returns, which may differ from the one
    // asked for.
    samples_ = ValidSamples(samples);
    Record(DeviceOp::SetScreenSamples).other = static_cast<uint32_t>(samples_);
}

void NullDevice::Check(const std::map<uint32_t, int>& live, uint32_t handle, const char* what) const {
    if (!live.count(handle))
        throw GpuError(std::string("NullDevice: unknown ") + what + " " + std::to_string(handle));
}

// All kinds draw on the same counter, so a handle also tells kinds apart: if a texture gets 1 and
// a mesh 2, passing 2 as a texture fails the check. Counting starts at 1, which leaves 0 free to
// mean "none" in CreateTarget, SetTarget, CopyTarget and the texture slots of a draw.
uint32_t NullDevice::Track(std::map<uint32_t, int>& live) {
    uint32_t h = next_++;
    live[h] = 1;
    return h;
}

// Throws before anything changes, so a second destroy of the same handle neither touches the map
// nor adds a call.
void NullDevice::Untrack(std::map<uint32_t, int>& live, uint32_t handle, const char* what, DeviceOp op) {
    Check(live, handle, what);
    live.erase(handle);
    Record(op, handle);
}

// The reference points into calls_ and lets the caller fill in further fields. The next Record may
// reallocate the vector, and ClearCalls empties it, so finish with the reference before either.
DeviceCall& NullDevice::Record(DeviceOp op, uint32_t handle) {
    calls_.push_back(DeviceCall{op, handle});
    return calls_.back();
}

std::vector<GpuDraw> NullDevice::Draws() const {
    std::vector<GpuDraw> out;
    for (auto& c : calls_)
        if (c.op == DeviceOp::Draw) out.push_back(c.draw);
    return out;
}

std::string NullDevice::ProgramName(uint32_t program) const {
    auto it = programSources_.find(program);
    return it == programSources_.end() ? std::string() : it->second.name;
}

// The pointer refers to a node of a std::map, which later insertions do not move, and entries are
// not erased by DestroyProgram. It is null for a handle CreateProgram never returned.
const GpuProgramSource* NullDevice::ProgramSource(uint32_t program) const {
    auto it = programSources_.find(program);
    return it == programSources_.end() ? nullptr : &it->second;
}

std::string NullDevice::TextureName(uint32_t texture) const {
    auto it = textureNames_.find(texture);
    return it == textureNames_.end() ? std::string() : it->second;
}

// A result of 0 has two meanings: the target is unknown, or it was created with a depth texture
// only.
uint32_t NullDevice::TargetColor(uint32_t target) const {
    auto it = targetColor_.find(target);
    return it == targetColor_.end() ? 0 : it->second;
}

uint32_t NullDevice::CreateTexture(const GpuTextureDesc& desc) {
    // Size and format are tested before Track, so a refused texture uses up no handle and does not
    // count as live.
    if (desc.width <= 0 || desc.height <= 0)
        throw GpuError("NullDevice: texture size " + std::to_string(desc.width) + "x" +
                       std::to_string(desc.height));
    if (!SupportsFormat(desc.format))
        throw GpuError(std::string("NullDevice: texture format ") + FormatName(desc.format) +
                       " not supported");
    uint32_t h = Track(textures_);
    textureNames_[h] = desc.name;
    auto& c = Record(DeviceOp::CreateTexture, h);
    c.text = desc.name;
    c.texture = desc;
    return h;
}

void NullDevice::SetFormatSupported(GpuTextureFormat format, bool supported) {
    if (supported)
        unsupported_.erase(format);
    else
        unsupported_.insert(format);
}

// Size and pixels are ignored; only the fact that this texture was uploaded to is kept.
void NullDevice::UploadTexture(uint32_t texture, int, int, const Color32*) {
    Check(textures_, texture, "texture");
    Record(DeviceOp::UploadTexture, texture);
}

void NullDevice::SetSampling(uint32_t texture, FilterMode filter, TextureWrapMode wrap, int anisoLevel) {
    Check(textures_, texture, "texture");
    // Only these three fields of the recorded description are filled in; the others keep their
    // defaults and say nothing about the texture.
    auto& c = Record(DeviceOp::SetSampling, texture);
    c.texture.filter = filter;
    c.texture.wrap = wrap;
    c.texture.anisoLevel = anisoLevel;
}

void NullDevice::GenerateMipmaps(uint32_t texture) {
    Check(textures_, texture, "texture");
    Record(DeviceOp::GenerateMipmaps, texture);
}

void NullDevice::DestroyTexture(uint32_t texture) {
    Untrack(textures_, texture, "texture", DeviceOp::DestroyTexture);
}

uint32_t NullDevice::CreateTarget(uint32_t colorTexture, uint32_t depthTexture) {
    // Either texture may be 0, but not both: (5, 0) is colour only and (0, 5) is depth only,
    // provided 5 is a live texture.
    if (!colorTexture && !depthTexture)
        throw GpuError("NullDevice: a target needs a colour or a depth texture");
    if (colorTexture) Check(textures_, colorTexture, "texture");
    if (depthTexture) Check(textures_, depthTexture, "texture");
    uint32_t h = Track(targets_);
    // The colour handle goes into this map rather than into the DeviceCall, whose `other` field
    // holds the depth texture.
    targetColor_[h] = colorTexture;
    auto& c = Record(DeviceOp::CreateTarget, h);
    c.other = depthTexture;
    return h;
}

void NullDevice::DestroyTarget(uint32_t target) {
    Untrack(targets_, target, "target", DeviceOp::DestroyTarget);
}

uint32_t NullDevice::CreateMesh(const GpuMeshData&) {
    uint32_t h = Track(meshes_);
    Record(DeviceOp::CreateMesh, h);
    return h;
}

void NullDevice::UpdateMesh(uint32_t mesh, const GpuMeshData&) {
    Check(meshes_, mesh, "mesh");
    Record(DeviceOp::UpdateMesh, mesh);
}

void NullDevice::DestroyMesh(uint32_t mesh) {
    Untrack(meshes_, mesh, "mesh", DeviceOp::DestroyMesh);
}

uint32_t NullDevice::CreateProgram(const GpuProgramSource& source) {
    uint32_t h = Track(programs_);
    programSources_[h] = source;
    Record(DeviceOp::CreateProgram, h).text = source.name;
    return h;
}

void NullDevice::DestroyProgram(uint32_t program) {
    Untrack(programs_, program, "program", DeviceOp::DestroyProgram);
}

void NullDevice::SetTarget(uint32_t target) {
    // Handle 0 names no tracked target, so it is recorded without a check.
    if (target) Check(targets_, target, "target");
    Record(DeviceOp::SetTarget, target);
}

void NullDevice::SetViewport(const RectInt& viewport) {
    Record(DeviceOp::SetViewport).rect = viewport;
    // Remembered so that a later Clear can record the rectangle in force when it was called.
    viewport_ = viewport;
}

void NullDevice::Clear(bool color, bool depth, Color clearColor, float) {
    auto& c = Record(DeviceOp::Clear);
    c.clearColor = color;
    c.clearDepth = depth;
    c.color = clearColor;
    c.rect = viewport_;
}

// Every check runs before Record, so a draw that throws leaves no half-filled entry. Texture slots
// holding 0 are skipped as unbound.
void NullDevice::Draw(const GpuDraw& draw) {
    Check(programs_, draw.program, "program");
    Check(meshes_, draw.mesh, "mesh");
    for (auto& t : draw.textures)
        if (t.texture) Check(textures_, t.texture, "texture");
    if (draw.bones.size() > static_cast<size_t>(kMaxBones))
        throw GpuError("NullDevice: a draw with " + std::to_string(draw.bones.size()) + " bones");
    // Recorded as one list, the view's values first, so a test finds every value of the draw.
    GpuDraw& recorded = Record(DeviceOp::Draw).draw;
    recorded = draw;
    // View values {a, b} and draw values {c} are recorded as {a, b, c}.
    if (draw.viewUniforms)
        recorded.uniforms.insert(recorded.uniforms.begin(), draw.viewUniforms->begin(),
                                 draw.viewUniforms->end());
    // The values have been copied, and the caller's list may be gone by the time the record is
    // read, so the pointer must not be kept.
    recorded.viewUniforms = nullptr;
}

void NullDevice::CopyTarget(uint32_t source, uint32_t destination, const RectInt& into) {
    if (source) Check(targets_, source, "target");
    if (destination) Check(targets_, destination, "target");
    auto& c = Record(DeviceOp::CopyTarget, source);
    c.other = destination;
    c.rect = into;
}

std::vector<Color32> NullDevice::ReadPixels(uint32_t, const RectInt&) {
    throw GpuError("NullDevice: no pixels to read");
}

void NullDevice::Present() {
    Record(DeviceOp::Present);
}

}  // namespace kestrel
