#pragma once
// Draws the particles of the ParticleSystem on the same object as quads turned towards the camera
// drawing them, through one dynamic mesh in world space that is rebuilt whenever a camera draws it.
// Each quad is the particle's current size in world units (the object's scale moves local-space
// particles but does not grow the quads), turned by its rotation (positive: clockwise on the screen),
// coloured by its current colour (vertex colours), with uvs of its texture-sheet frame (the whole
// texture without the module). The quads take the renderer's material and sort with other
// transparent renderers by sortingOrder.
//
// Bounds: the box around the live particles, grown by each particle's half diagonal; without
// particles an empty box at the object and nothing is drawn. Thread: main.

#include <memory>

#include "engine/render/Renderer.h"

namespace kestrel {

class ParticleSystem;

/// Billboard: facing the camera. HorizontalBillboard: lying in the world xz plane. VerticalBillboard:
/// upright (world y up), turned about y towards the camera.
enum class ParticleSystemRenderMode { Billboard = 0, HorizontalBillboard = 2, VerticalBillboard = 3 };
/// How Billboard quads are turned. View: parallel to the camera's image plane. World: in the world xy
/// plane (x right, y up). Local: in the object's xy plane. Facing: square to the line to the camera
/// (up kept as close to the camera's up as that allows).
enum class ParticleSystemRenderSpace { View = 0, World = 1, Local = 2, Facing = 3 };
/// Order of the quads in the mesh (later ones draw over earlier ones). None: birth order;
/// Distance: farthest from the camera first; OldestInFront / YoungestInFront: that one drawn last.
enum class ParticleSystemSortMode { None = 0, Distance = 1, OldestInFront = 2, YoungestInFront = 3 };

/// How a renderer relates to sprite masks. The engine draws no sprite masks, so every value draws the
/// particles as None does (unmasked); the setting is kept and saved for content that carries it.
enum class SpriteMaskInteraction { None = 0, VisibleInsideMask = 1, VisibleOutsideMask = 2 };

class ParticleSystemRenderer : public Renderer {
public:
    ParticleSystemRenderer();
    std::string TypeName() const override { return "ParticleSystemRenderer"; }
    void Serialize(Serializer& s) override;

    ParticleSystemRenderMode renderMode = ParticleSystemRenderMode::Billboard;
    ParticleSystemSortMode sortMode = ParticleSystemSortMode::None;
    ParticleSystemRenderSpace alignment = ParticleSystemRenderSpace::View;
    SpriteMaskInteraction maskInteraction = SpriteMaskInteraction::None;

    std::shared_ptr<Mesh> drawnMesh() const override;
    Matrix4x4 drawMatrix() const override { return Matrix4x4::identity(); }  // built in world space
    Bounds bounds() const override;
    /// The system drawn (the first on the same object), or null.
    std::shared_ptr<ParticleSystem> system() const;

private:
    mutable std::shared_ptr<Mesh> mesh_;
};

}  // namespace kestrel
