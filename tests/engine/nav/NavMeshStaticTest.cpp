// Baking from a scene's static objects: the meshes of active static objects are placed by their
// world transforms, and everything else is left out.

#include <gtest/gtest.h>

#include "Corridor.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/render/Graphics.h"
#include "engine/render/Mesh.h"
#include "engine/render/NullDevice.h"
#include "engine/render/Renderer.h"
#include "support/EngineFixture.h"

namespace kestrel {
namespace {

class NavMeshStaticTest : public testing_support::EngineTest {
protected:
    /// A box drawn with the unit cube, its top face at y = top, spanning x0..x1, z0..z1.
    std::shared_ptr<GameObject> Slab(const std::string& name, float x0, float z0, float x1, float z1,
                                     bool isStatic, float top = 0) {
        auto go = GameObject::Create(name);
        go->transform()->SetPosition({(x0 + x1) / 2, top - 0.5f, (z0 + z1) / 2});
        go->transform()->SetLocalScale({x1 - x0, 1, z1 - z0});
        go->AddComponent<MeshFilter>()->sharedMesh = cube;
        go->SetStatic(isStatic);
        return go;
    }
    std::shared_ptr<Mesh> cube = Mesh::CreateCube();
};

TEST_F(NavMeshStaticTest, AnLOfStaticBoxesBakesIntoAWalkableCorridor) {
    // The first arm as it is; the second under a moved, turned parent that is not static itself,
    // mirrored as well (a negative scale turns the cube's faces inside out).
    Slab("East", 0, 0, 20, 4, true);
    auto holder = GameObject::Create("Holder");
    holder->transform()->SetPosition({18, 0, 12});
    holder->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    auto north = Slab("North", -8, -2, 8, 2, true);
    north->transform()->SetParent(holder->transform(), false);
    north->transform()->SetLocalScale({-16, 1, 4});
    // Left out: a floor that is not static, a static one that is inactive, a static one under an
    // inactive parent, and static objects without a mesh.
    Slab("Loose", 30, 0, 40, 4, false);
    Slab("Hidden", 0, -20, 20, -10, true)->SetActive(false);
    auto off = GameObject::Create("Off");
    off->SetActive(false);
    Slab("UnderOff", 0, 30, 20, 40, true)->transform()->SetParent(off->transform(), true);
    GameObject::Create("Empty")->SetStatic(true);
    GameObject::Create("NoMesh")->AddComponent<MeshFilter>()->gameObject()->SetStatic(true);

    NavMeshBuilder builder;
    const auto& roots = SceneManager::GetActiveScene()->GetRootGameObjects();
    EXPECT_EQ(builder.AddStaticObjects(roots), 2u);
    EXPECT_EQ(builder.triangleCount(), 24u);
    auto mesh = builder.Build(testing_nav::kCorridorSettings, "Scene");

    const NavMeshPath path = mesh->CalculatePath({2, 0, 2}, {18, 0, 18});
    ASSERT_EQ(path.status, NavMeshPathStatus::Complete);
    EXPECT_GE(path.corners.size(), 3u);  // it turns the inner corner
    const float corridor = testing_nav::BakeCorridor()->CalculatePath({2, 0, 2}, {18, 0, 18}).length();
    EXPECT_NEAR(path.length(), corridor, 0.2f);
    const NavMeshHit top = mesh->SamplePosition({18, 1, 10}, 2);
    ASSERT_TRUE(top.hit);
    EXPECT_NEAR(top.position.y, 0, 0.2f);  // on the top faces, not the bottoms
    for (Vector3 outside : {Vector3(35, 0, 2), Vector3(10, 0, -15), Vector3(10, 0, 35)})
        EXPECT_FALSE(mesh->SamplePosition(outside, 1).hit) << outside.x << ", " << outside.z;
    EXPECT_TRUE(Logged(LogType::Warning).empty());
}

TEST_F(NavMeshStaticTest, UnreadableMeshesAndDestroyedRootsAddNothing) {
    auto gone = Slab("Gone", 0, 0, 4, 4, true);
    Object::DestroyImmediate(gone);
    auto locked = Slab("Locked", 0, 0, 4, 4, true);
    auto frozen = Mesh::CreateCube();
    frozen->SetName("Frozen");
    Graphics::SetDevice(std::make_shared<NullDevice>());
    frozen->UploadMeshData(true);  // the CPU copy goes once the device has the mesh
    Graphics::SetDevice(nullptr);
    ASSERT_FALSE(frozen->isReadable());
    locked->GetComponent<MeshFilter>()->sharedMesh = frozen;

    NavMeshBuilder builder;
    const std::shared_ptr<GameObject> roots[] = {gone, locked, nullptr};
    EXPECT_EQ(builder.AddStaticObjects(roots), 0u);
    EXPECT_EQ(builder.triangleCount(), 0u);
    const auto warnings = Logged(LogType::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"Frozen\" of the static object \"Locked\""), std::string::npos)
        << warnings[0];
}

}  // namespace
}  // namespace kestrel
