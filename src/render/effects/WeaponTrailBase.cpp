/*
 * Builds and updates a ribbon mesh from recorded cross-sections of an animated object. SetHostInfo
 * supplies the root and its animation, and InitMesh lays out a fixed grid of vertices and
 * triangles. Record replays the animation in small steps since its last call, letting Itterate run
 * at each pose, and UpdateTrail spreads the sections over the grid. _maxSections and
 * _vertexCountPerSection set the grid's size, so changing either calls for a new InitMesh.
 */
#include "render/effects/WeaponTrailBase.h"

#include <algorithm>
#include <cmath>

#include "common/L.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "render/effects/FieldChecks.h"

namespace ardenvale {

using kestrel::Mathf;
using kestrel::Vector3;

// Zero, negative and NaN lengths give 0 sections. The limit is applied before the cast, since
// converting a float too large for an int is undefined.
int WeaponTrailBase::MaxSectionsFor(float time) {
    if (!(time > 0)) return 0;
    const float columns = std::floor(time / STEP);
    // Bounded so that a template's absurd length cannot ask for an absurd mesh.
    return static_cast<int>(std::min(columns, 100000.0f));
}

// The root is held weakly, so the trail does not keep it alive, while the animation is shared.
// Clearing _lastAnimState makes the next Record start a new time span.
void WeaponTrailBase::SetHostInfo(kestrel::Transform* rootTr, std::shared_ptr<kestrel::Animation> rootAnim) {
    _rootTr.reset();
    if (rootTr) _rootTr = std::static_pointer_cast<kestrel::Transform>(rootTr->shared_from_this());
    _rootAnimation = std::move(rootAnim);
    _allAnimationStates.clear();
    if (_rootAnimation) _allAnimationStates = _rootAnimation->states();
    _lastAnimState.reset();
}

// When several states play at once, as in a cross-fade, the first in list order wins.
std::shared_ptr<kestrel::AnimationState> WeaponTrailBase::CurrentPlayingAnimationState() const {
    if (!_rootAnimation || kestrel::IsNull(_rootAnimation)) return nullptr;
    for (const auto& s : _allAnimationStates)
        if (s && _rootAnimation->IsPlaying(s->name())) return s;
    return nullptr;
}

Vector3 WeaponTrailBase::SectionPoint(int index, int point) const {
    if (index < 0 || index >= sectionCount()) return {};
    const auto& pts = _sections[static_cast<size_t>(index)].points;
    if (point < 0 || point >= static_cast<int>(pts.size())) return {};
    return pts[static_cast<size_t>(point)];
}

bool WeaponTrailBase::CheckTime() {
    if (_time <= 0) {
        SetEnabled(false);
        L::LogError("[ProceduralSimple.Awake] time MUST be bigger than 0!");
        return false;
    }
    return true;
}

// A mesh already on the filter is taken over and refilled. Vertices start at zero, so no ribbon
// shows until UpdateTrail places them.
void WeaponTrailBase::InitMesh(const std::vector<kestrel::Color>* colors) {
    auto filter = gameObject()->GetComponent<kestrel::MeshFilter>();
    if (filter && filter->sharedMesh) {
        _mesh = filter->sharedMesh;
    } else {
        _mesh = std::make_shared<kestrel::Mesh>("WeaponTrail");
        if (filter) filter->sharedMesh = _mesh;
    }
    _mesh->MarkDynamic();

    const int m = _maxSections, n = _vertexCountPerSection;
    _meshVertices.assign(static_cast<size_t>(m) * static_cast<size_t>(n), Vector3{});
    std::vector<kestrel::Vector2> uvs(_meshVertices.size());
    std::vector<kestrel::Color> vertexColors;
    if (colors) vertexColors.assign(_meshVertices.size(), kestrel::Color{1, 1, 1, 1});
    for (int i = 0; i < m; ++i) {
        const float u = m > 1 ? static_cast<float>(i) / static_cast<float>(m - 1) : 0.0f;
        kestrel::Color c{1, 1, 1, 1};
        // Spreads the colour list over the columns. With 3 colours and 5 columns, column 1 has u =
        // 0.25 and f = 0.5, halfway between colours 0 and 1. Column 0 stays white.
        if (colors && i > 0 && !colors->empty()) {
            const int len = static_cast<int>(colors->size());
            const float f = u * static_cast<float>(len - 1);
            const int g = static_cast<int>(std::floor(f));
            const int h = std::min(static_cast<int>(std::ceil(f)), len - 1);
            c = kestrel::Color::Lerp((*colors)[static_cast<size_t>(g)], (*colors)[static_cast<size_t>(h)],
                                     f - static_cast<float>(g));
        }
        for (int j = 0; j < n; ++j) {
            const size_t k = static_cast<size_t>(i * n + j);
            uvs[k] = {u, n > 1 ? static_cast<float>(j) / static_cast<float>(n - 1) : 0.0f};
            if (colors) vertexColors[k] = c;
        }
    }
    std::vector<uint32_t> triangles;
    if (m > 1 && n > 1) triangles.reserve(static_cast<size_t>(6 * (m - 1) * (n - 1)));
    for (int i = 0; i + 1 < m; ++i) {
        for (int j = 0; j + 1 < n; ++j) {
            const auto a = static_cast<uint32_t>(i * n + j), b = static_cast<uint32_t>((i + 1) * n + j);
            // Two triangles per grid cell. With 2 points per section the first cell has a = 0 and
            // b = 2, giving 0, 1, 2 and 2, 1, 3.
            triangles.insert(triangles.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    }
    _mesh->Clear();
    _mesh->SetVertices(_meshVertices);
    if (colors) _mesh->SetColors(std::move(vertexColors));
    _mesh->SetUVs(std::move(uvs));
    _mesh->SetTriangles(std::move(triangles));
}

void WeaponTrailBase::Record() {
    auto root = _rootTr.lock();
    if (!root || kestrel::IsNull(root) || !_rootAnimation || kestrel::IsNull(_rootAnimation)) return;
    auto state = CurrentPlayingAnimationState();
    if (!state) return;
    // A change of state restarts the baseline at the current pose. The span is then 0, so no steps
    // are replayed across the switch.
    if (state != _lastAnimState) {
        _lastAnimStateTime = state->time;
        _lastRootPosition = root->position();
        _lastRootEulerAngles = root->eulerAngles();
        _lastAnimState = state;
    }
    const float now = state->time;
    const Vector3 p = root->position(), e = root->eulerAngles();
    const float span = now - _lastAnimStateTime;
    if (_lastAnimStateTime < now) {
        // Steps of STEP from the last time until one reaches now. Only the newest that the ribbon
        // can hold are replayed: a long jump (or a state whose time has grown past where adding STEP
        // still changes a float) costs no more than a full ribbon.
        const double steps = std::ceil((static_cast<double>(now) - _lastAnimStateTime) / STEP);
        const long long last = static_cast<long long>(std::min(steps, 1e9));
        // With 5 steps and room for 3 sections, k runs 3, 4, 5.
        const long long first = std::max(1LL, last - static_cast<long long>(_maxSections) + 1);
        for (long long k = first; k <= last; ++k) {
            const float t = static_cast<float>(_lastAnimStateTime + static_cast<double>(k) * STEP);
            state->time = t;
            // Rounding up can carry t past now, so c is clamped: a span of 2.5 steps gives 0.4,
            // 0.8 and 1.
            const float c = Mathf::Clamp01((t - _lastAnimStateTime) / span);
            // DeltaAngle takes the shorter way round: from 350 to 10 degrees it turns by 20, not
            // by -340.
            const Vector3 angles{_lastRootEulerAngles.x + Mathf::DeltaAngle(_lastRootEulerAngles.x, e.x) * c,
                                 _lastRootEulerAngles.y + Mathf::DeltaAngle(_lastRootEulerAngles.y, e.y) * c,
                                 _lastRootEulerAngles.z + Mathf::DeltaAngle(_lastRootEulerAngles.z, e.z) * c};
            // The root and the sampled animation must both stand at time t before Itterate runs.
            root->SetEulerAngles(angles);
            root->SetPosition(Vector3::Lerp(_lastRootPosition, p, c));
            _rootAnimation->Sample();
            Itterate();
        }
    }
    UpdateTrail(true);
    // The replay moved the root and the animation clock, so both are put back to the present and
    // sampled again.
    state->time = now;
    _lastAnimStateTime = now;
    root->SetPosition(p);
    root->SetEulerAngles(e);
    _rootAnimation->Sample();
    _lastRootPosition = p;
    _lastRootEulerAngles = e;
}

void WeaponTrailBase::UpdateTrail(bool trim) {
    if (!_mesh) return;
    const int m = _maxSections, n = _vertexCountPerSection;
    // Trimming cuts the tail, so for the oldest to go, new sections have to be put in at the
    // front.
    if (trim && static_cast<int>(_sections.size()) > m) _sections.resize(static_cast<size_t>(std::max(m, 0)));
    // Never more sections than columns + 1: each segment keeps at least one column.
    const int count = std::min(static_cast<int>(_sections.size()), m + 1);
    if (count < 2) return;
    // With 10 columns and 4 sections there are 3 segments: step is 3, and the last segment takes
    // the remaining 4 columns, 6 to 9.
    const int step = m / (count - 1);
    if (step <= 0) return;
    const int last = m - step * (count - 2);
    const kestrel::Matrix4x4 toLocal = _tr->worldToLocalMatrix();
    for (int i = 0; i < m; ++i) {
        const int h = i / step;
        const int k = h >= count - 1 ? count - 2 : h;
        const float t = k == count - 2 ? static_cast<float>(i - k * step) / static_cast<float>(last)
                                       : static_cast<float>(i - h * step) / static_cast<float>(step);
        const auto& a = _sections[static_cast<size_t>(k)].points;
        const auto& b = _sections[static_cast<size_t>(k + 1)].points;
        for (int j = 0; j < n; ++j) {
            // Sections are in world space and vertices in local space, so the ribbon does not
            // follow the object's own motion. Each section must hold at least n points.
            const Vector3 w =
                Vector3::Lerp(a[static_cast<size_t>(j)], b[static_cast<size_t>(j)], Mathf::Clamp01(t));
            _meshVertices[static_cast<size_t>(i * n + j)] = toLocal.MultiplyPoint3x4(w);
        }
    }
    _mesh->SetVertices(_meshVertices);
    _mesh->RecalculateBounds();
}

// Puts all vertices on one point, which leaves triangles without area to draw. The recorded
// sections are left as they are.
void WeaponTrailBase::ResetMeshVertices() {
    if (!_mesh) return;
    std::fill(_meshVertices.begin(), _meshVertices.end(), Vector3{});
    _mesh->SetVertices(_meshVertices);
    _mesh->RecalculateBounds();
}

void WeaponTrailBase::OnDestroy() {
    _rootAnimation.reset();
    _allAnimationStates.clear();
    _lastAnimState.reset();
    _renderer.reset();
}

void WeaponTrailBase::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("_time", _time);
    if (!s.reading()) return;
    detail::RequireFinite("WeaponTrailBase._time", _time);
    // Zero and negative lengths are not refused by this limit; CheckTime handles them.
    if (_time > 300) throw std::invalid_argument("WeaponTrailBase._time: at most 300 seconds");
}

}  // namespace ardenvale
