#pragma once
// A weapon trail: a ribbon mesh that follows marker points on a blade through a swing. Instead of
// sampling the blade once per rendered frame, the trail replays the stretch of the character's
// animation between the previous frame and this one in steps of STEP seconds of animation time,
// re-posing the character (its root's position and rotation, its animation player's pose) at each
// step and recording the markers' world positions as one cross-section. The sections are stretched
// over a mesh of a fixed number of columns (_maxSections = floor(_time / STEP)), newest in column 0.
//
// Sits on the trail's object beside a MeshFilter and a renderer; the trail fills the filter's mesh
// (or a mesh of its own when the filter has none) and owns what it puts in it. Recording runs in
// the late update, after the character's animation has advanced. Thread: main.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace kestrel {
class Mesh;
class Renderer;
}  // namespace kestrel

namespace ardenvale {

class WeaponTrailBase : public kestrel::Behaviour {
public:
    /// Animation seconds per recorded cross-section.
    static constexpr float STEP = 0.003f;

    /// Length of the trail in seconds of animation time; read when the trail is created.
    float _time = 1;

    /// Recording or fading. Written only by the trail.
    bool IsUpdating() const { return isUpdating_; }

    /// Gives the trail the character's root and animation player and collects the player's states
    /// in its order. Either may be null: then nothing is recorded.
    virtual void SetHostInfo(kestrel::Transform* rootTr, std::shared_ptr<kestrel::Animation> rootAnim);
    virtual void ClearTrail() {}
    virtual void StartTrail() { isUpdating_ = true; }
    virtual void EndTrail() {}

    /// The first collected state the player reports as playing; null when none is (or no host).
    std::shared_ptr<kestrel::AnimationState> CurrentPlayingAnimationState() const;

    /// Number of mesh columns; 0 before creation.
    int maxSections() const { return _maxSections; }
    int vertexCountPerSection() const { return _vertexCountPerSection; }
    /// The ribbon; null until it is built.
    const std::shared_ptr<kestrel::Mesh>& mesh() const { return _mesh; }
    /// Number of cross-sections held (newest first).
    int sectionCount() const { return static_cast<int>(_sections.size()); }
    /// World position of marker `point` in section `index` (0 = newest).
    kestrel::Vector3 SectionPoint(int index, int point) const;

    /// Columns for `time` seconds, computed in single precision as the mesh is.
    static int MaxSectionsFor(float time);

    void OnEnable() override {}
    void OnDisable() override { EndTrail(); }
    void OnDestroy() override;
    /// Fields: "_time" (seconds).
    void Serialize(kestrel::Serializer& s) override;

protected:
    struct Section {
        std::vector<kestrel::Vector3> points;
        kestrel::Vector3 moveDir;  // only the two-point trail uses it
    };

    /// Caches the transform and renderer; false (after logging) when `_time` is not positive, in
    /// which case the component is disabled.
    bool CheckTime();
    /// Fills the mesh: vertex buffer, texture coordinates, triangles and (when given) colours.
    void InitMesh(const std::vector<kestrel::Color>* colors);
    /// Replays the animation since the last frame and records a section per step; then rebuilds.
    void Record();
    /// Reads the markers into a new section at the front.
    virtual void Itterate() = 0;
    /// Stretches the sections over the mesh columns; `trim` drops the sections past the last
    /// column first.
    void UpdateTrail(bool trim);
    /// Every vertex to the origin (the mesh keeps its triangles).
    void ResetMeshVertices();

    bool isUpdating_ = false;
    std::weak_ptr<kestrel::Transform> _rootTr;
    std::shared_ptr<kestrel::Animation> _rootAnimation;
    float _lastAnimStateTime = 0;
    kestrel::Vector3 _lastRootEulerAngles{0, 0, 0};
    kestrel::Vector3 _lastRootPosition{0, 0, 0};
    std::vector<std::shared_ptr<kestrel::AnimationState>> _allAnimationStates;
    std::shared_ptr<kestrel::AnimationState> _lastAnimState;
    std::shared_ptr<kestrel::Mesh> _mesh;
    std::deque<Section> _sections;
    int _vertexCountPerSection = 0;
    int _maxSections = 0;
    std::vector<kestrel::Vector3> _meshVertices;
    kestrel::Transform* _tr = nullptr;
    std::shared_ptr<kestrel::Renderer> _renderer;
};

}  // namespace ardenvale
