#pragma once
// A shader: a name ("Prismwork/Diffuse"), tags, declared properties with defaults, keyword groups
// and passes of GLSL with their fixed-function state. Shaders are content, read from the text
// format described in docs/formats/shaders.md (content/shaders/*.shader).
//
// Variants: each keyword group ("_ FOG_ON", say) contributes at most one keyword to a variant,
// the first of the group that is enabled on the material or globally ("_" stands for none). A
// variant is compiled on the device the first time it is drawn with, then cached per device.
//
// Also the global shader state: global keywords and global values (floats, vectors, matrices,
// textures) that every draw sees unless its material or property block sets the same property.
//
// Thread: main. The registry holds shaders by shared reference for the process.

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/GpuDevice.h"
#include "engine/render/PropertySheet.h"

namespace kestrel {

class ShaderFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ShaderPropertyType { Float, Range, Color, Vector, Texture };

struct ShaderProperty {
    std::string name;
    int id = -1;  // PropertyId of name
    ShaderPropertyType type = ShaderPropertyType::Float;
    Vector4 defaultValue;        // Float and Range use x
    std::string defaultTexture;  // "white", "black", "gray", "bump"
    float rangeMin = 0, rangeMax = 0;
};

/// Parts of a pass's fixed-function state taken from the drawing material's float properties
/// (property ids; -1: the part is fixed in `ShaderPass::state`). Values are the numbers of
/// BlendMode, CompareFunction and CullMode; for depth writes 0 is off, anything else on.
struct RenderStateProperties {
    int srcBlend = -1, dstBlend = -1, zWrite = -1, zTest = -1, cull = -1;
    bool any() const { return srcBlend >= 0 || dstBlend >= 0 || zWrite >= 0 || zTest >= 0 || cull >= 0; }
    bool operator==(const RenderStateProperties&) const = default;
};

struct ShaderPass {
    std::string name;
    RenderState state;
    RenderStateProperties stateProperties;
    std::map<std::string, std::string> tags;
    std::string glsl;   // shared by both stages; VERTEX or FRAGMENT is defined
    int firstLine = 0;  // line of the GLSL block in the file (for compile errors)
};

/// Standard render queues.
struct RenderQueue {
    static constexpr int Background = 1000;
    static constexpr int Geometry = 2000;
    static constexpr int AlphaTest = 2450;
    static constexpr int GeometryLast = 2500;  // last opaque queue
    static constexpr int Transparent = 3000;
    static constexpr int Overlay = 4000;
};

class Shader : public Object {
public:
    /// Parses a shader file's text. Throws ShaderFormatError naming `sourceName` and the line.
    static std::shared_ptr<Shader> Parse(const std::string& text, const std::string& sourceName);
    /// Reads and parses a file (ShaderFormatError also for an unreadable file).
    static std::shared_ptr<Shader> LoadFile(const std::string& path);
    /// Loads every *.shader file of a directory into the registry, in name order. A file that does
    /// not parse is reported (Debug::LogError) and skipped. Returns how many were added.
    static int LoadDirectory(const std::string& directory);

    // ---- registry ----
    /// Adds (or replaces) a shader under its name.
    static void Register(const std::shared_ptr<Shader>& shader);
    /// The registered shader of that name, or null.
    static std::shared_ptr<Shader> Find(const std::string& name);
    static std::vector<std::shared_ptr<Shader>> All();
    static void ClearRegistry();

    // ---- property ids ----
    static int PropertyToID(const std::string& name) { return PropertyId::Get(name); }

    // ---- global state ----
    static void EnableKeyword(const std::string& keyword);
    static void DisableKeyword(const std::string& keyword);
    static bool IsKeywordEnabled(const std::string& keyword);
    static const std::set<std::string>& globalKeywords();
    /// Changes with every change of the global keywords.
    static uint64_t globalKeywordRevision();
    static void SetGlobalFloat(int id, float v);
    static void SetGlobalFloat(const std::string& name, float v) { SetGlobalFloat(PropertyToID(name), v); }
    static void SetGlobalVector(int id, Vector4 v);
    static void SetGlobalVector(const std::string& name, Vector4 v) {
        SetGlobalVector(PropertyToID(name), v);
    }
    static void SetGlobalColor(int id, Color c) { SetGlobalVector(id, c.ToVector4()); }
    static void SetGlobalColor(const std::string& name, Color c) { SetGlobalColor(PropertyToID(name), c); }
    static void SetGlobalMatrix(int id, const Matrix4x4& m);
    static void SetGlobalMatrix(const std::string& name, const Matrix4x4& m) {
        SetGlobalMatrix(PropertyToID(name), m);
    }
    static void SetGlobalTexture(int id, std::shared_ptr<Texture> t);
    static void SetGlobalTexture(const std::string& name, std::shared_ptr<Texture> t) {
        SetGlobalTexture(PropertyToID(name), std::move(t));
    }
    static float GetGlobalFloat(int id);
    static Vector4 GetGlobalVector(int id);
    static Matrix4x4 GetGlobalMatrix(int id);
    static std::shared_ptr<Texture> GetGlobalTexture(int id);
    static const PropertySheet& globals();
    /// Clears global keywords and values (tests, engine reset).
    static void ResetGlobals();

    // ---- this shader ----
    /// The value of a shader tag ("RenderType", "Queue"), or `fallback`.
    std::string GetTag(const std::string& tag, const std::string& fallback = "") const;
    const std::map<std::string, std::string>& tags() const { return tags_; }
    /// From the "Queue" tag ("Geometry", "Transparent+1", "2450"); Geometry when absent.
    int renderQueue() const { return renderQueue_; }
    const std::vector<ShaderProperty>& properties() const { return properties_; }
    const ShaderProperty* FindProperty(const std::string& name) const;
    const std::vector<std::vector<std::string>>& keywordGroups() const { return keywordGroups_; }
    int passCount() const { return static_cast<int>(passes_.size()); }
    const ShaderPass& pass(int index) const { return passes_.at(static_cast<size_t>(index)); }
    /// Index of the pass with that name, or -1.
    int FindPass(const std::string& name) const;
    /// Compiles every pass of the variant without keywords on the device; false (with the device's
    /// message in `error`) when one does not compile.
    bool IsSupportedOn(GpuDevice& device, std::string* error = nullptr);
    /// IsSupportedOn the current device (false without one).
    bool isSupported();

    /// The keywords of the variant chosen for `enabled` (material keywords; global ones are added).
    std::vector<std::string> SelectVariant(const std::set<std::string>& enabled,
                                           const std::vector<std::string>& extra = {}) const;
    /// The device program of a pass for a keyword selection (compiled on first use, then cached).
    /// Throws GpuError when the pass does not compile.
    uint32_t Program(GpuDevice& device, int pass, const std::vector<std::string>& variant);
    /// Variants compiled so far on the current device (for tests of the cache).
    size_t compiledVariantCount() const { return programs_.size(); }
    /// Changes whenever programs made before may have been released.
    uint64_t programGeneration() const { return programGeneration_; }

    ~Shader() override;

private:
    Shader();
    void ReleasePrograms();
    void CheckComplete(bool named) const;

    std::map<std::string, std::string> tags_;
    int renderQueue_ = RenderQueue::Geometry;
    std::vector<ShaderProperty> properties_;
    std::vector<std::vector<std::string>> keywordGroups_;
    std::vector<ShaderPass> passes_;
    std::string sourceName_;
    uint64_t programDevice_ = 0;
    GpuDevice* programDevicePtr_ = nullptr;
    std::map<std::string, uint32_t> programs_;  // "pass|KW1 KW2" -> program
    uint64_t programGeneration_ = 0;
};

/// The GLSL text put before every pass's code (engine uniforms, vertex inputs, helpers).
const std::string& ShaderPrelude();

}  // namespace kestrel
