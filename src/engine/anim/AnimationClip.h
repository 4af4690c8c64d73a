#pragma once
// A recorded animation: keyed local position/rotation/scale tracks and float curves on objects
// below the one that plays it (addressed by path, "" for that object itself), and events at
// points in time. Clips are shared assets: players read them and never change them while playing.
// The payload format is docs/formats/animation.md (bundle kind 9, ".anim"). Thread: main.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"
#include "engine/math/WrapMode.h"

namespace kestrel {

class AnimationState;

enum class TrackProperty { Position, Rotation, Scale };
enum class TrackInterpolation { Step, Linear, CubicSpline };

/// One keyed local transform value. `values` holds, per key, 3 numbers (position, scale) or 4
/// (rotation x, y, z, w); with CubicSpline each key holds in-tangent, value, out-tangent in turn.
struct TransformTrack {
    std::string path;
    TrackProperty property = TrackProperty::Position;
    TrackInterpolation interpolation = TrackInterpolation::Linear;
    std::vector<float> times;  // non-negative, increasing
    std::vector<float> values;

    /// Numbers per value: 3 or 4.
    int width() const { return property == TrackProperty::Rotation ? 4 : 3; }
    /// Numbers per key.
    int stride() const { return width() * (interpolation == TrackInterpolation::CubicSpline ? 3 : 1); }
    /// The value at `time`, holding the end keys outside the keyed range. Rotations come back
    /// normalised (x, y, z, w); positions and scales in x, y, z with w 0.
    Vector4 Sample(float time) const;
};

/// Float properties a curve can drive, on the "Transform" component.
enum class CurveTarget {
    LocalPositionX,
    LocalPositionY,
    LocalPositionZ,
    LocalScaleX,
    LocalScaleY,
    LocalScaleZ,
    LocalEulerAnglesX,
    LocalEulerAnglesY,
    LocalEulerAnglesZ,
};

struct FloatCurveBinding {
    std::string path;
    std::string component;  // "Transform"
    std::string property;   // "localPosition.x", "localScale.y", "localEulerAngles.z", ...
    CurveTarget target = CurveTarget::LocalPositionX;
    AnimationCurve curve;
};

/// A call made when playback passes `time`: `functionName` with one argument of each kind.
/// `animationState` is the playing state during the call (null from an Animator).
struct AnimationEvent {
    float time = 0;
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
    const AnimationState* animationState = nullptr;
};

class AnimationClip : public Object {
public:
    static constexpr size_t kMaxTracks = 4096;  // also the limit of curves and of events
    static constexpr size_t kMaxKeys = 1'000'000;
    static constexpr float kMaxLength = 3600.0f;

    AnimationClip() = default;
    explicit AnimationClip(std::string name) : Object(std::move(name)) {}

    /// Seconds; a track or curve added later that reaches further lengthens it.
    float length = 0;
    float frameRate = 30;
    /// How players that do not choose a mode wrap this clip (Default plays it once).
    WrapMode wrapMode = WrapMode::Default;

    const std::vector<TransformTrack>& tracks() const { return tracks_; }
    const std::vector<FloatCurveBinding>& curves() const { return curves_; }
    /// Sorted by time.
    const std::vector<AnimationEvent>& events() const { return events_; }

    /// Adds a track, replacing one of the same path and property. Throws std::invalid_argument
    /// when the values do not fit the keys or the times are not non-negative and increasing.
    void AddTrack(TransformTrack track);
    /// Sets the curve of a property ("Transform", "localPosition.x"), replacing one there. Throws
    /// std::invalid_argument for a property this facility cannot drive.
    void SetCurve(const std::string& path, const std::string& component, const std::string& property,
                  AnimationCurve curve);
    void AddEvent(AnimationEvent event);
    void ClearCurves();

    /// The target of a component property, false when it cannot be driven.
    static bool CurveTargetOf(const std::string& component, const std::string& property, CurveTarget& out);

    /// Decodes a clip payload; every problem throws AssetError naming `source` and the JSON path.
    static std::shared_ptr<AnimationClip> Decode(std::string_view json, const std::string& source);
    /// Registers the decoder of bundle kind AnimationClip with AssetDecoders. Safe to call again.
    static void RegisterDecoder();

private:
    std::vector<TransformTrack> tracks_;
    std::vector<FloatCurveBinding> curves_;
    std::vector<AnimationEvent> events_;
};

}  // namespace kestrel
