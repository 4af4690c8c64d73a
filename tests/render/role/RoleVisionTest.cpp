// The role vision component on NullDevice: which materials it copies, the timed fades, dissolve and
// flash on those copies, the configured effects (replace and extra pass) and their interplay, and
// turning materials transparent and back.

#include <gtest/gtest.h>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Renderer.h"
#include "render/pipeline/MaterialUtil.h"
#include "render/pipeline/RoleEffect.h"
#include "render/pipeline/ShaderCache.h"
#include "render/role/RenderRoleComponents.h"
#include "render/role/RoleEffectConfig.h"
#include "render/role/RoleVision.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::MaterialUtil;
using ardenvale::RoleEffect;
using ardenvale::RoleEffectConfig;
using ardenvale::RoleVision;
using FadeState = RoleVision::FadeState;
using EffectType = RoleEffectConfig::EffectType;

namespace {

// A missing shader is reported by name, yet the function carries on and builds a material from the
// null pointer. ASSERT_TRUE cannot stand here, because gtest's fatal assertions return without a
// value and this function has to return one.
std::shared_ptr<Material> MaterialOf(const std::string& shader) {
    auto s = Shader::Find(shader);
    EXPECT_TRUE(s) << shader;
    return std::make_shared<Material>(s);
}

float AlphaOf(const std::shared_ptr<Material>& m) {
    return m->GetColor("_Color").a;
}

}  // namespace

// Builds a fresh character for each test and reads RoleVision's public fields directly. The
// component sits on the root and the renderer on a child, so the component has to look for
// renderers below its own object.
class RoleVisionTest : public render_test::NullTest {
protected:
    void SetUp() override {
        render_test::NullTest::SetUp();
        // One shader that RoleVision treats as a role shader and one that it does not. The tests
        // compare these pointers to tell the shared materials from private copies.
        roleMat = MaterialOf("Prismwork/Role/Standard");
        sceneMat = MaterialOf("Prismwork/Diffuse");
        // A character: the root with a body of two sub-meshes (a role material and another one).
        root = GameObject::Create("Hero");
        auto body = GameObject::Create("Body");
        body->transform()->SetParent(root->transform());
        auto mesh = Mesh::CreateCube();
        // Sub-mesh 1 reuses the triangles of sub-mesh 0, which gives the cube two sub-meshes to go
        // with the two materials set below.
        mesh->SetTriangles(mesh->GetTriangles(0), 1);
        body->AddComponent<MeshFilter>()->sharedMesh = mesh;
        renderer = body->AddComponent<MeshRenderer>();
        renderer->SetSharedMaterials({roleMat, sceneMat});
        // Added last, because the component has already collected its renderers by the time a test
        // body starts, without a frame being run. The renderer and its materials must therefore be
        // in place first.
        vision = root->AddComponent<RoleVision>();
    }
    void TearDown() override {
        // The configuration is static state, so a table left set here would still be in force for
        // the next test.
        RoleEffectConfig::SetConfig(nullptr);
        ardenvale::ShaderCache::Clear();
        render_test::NullTest::TearDown();
    }
    /// The material the renderer shows in slot `i`.
    std::shared_ptr<Material> Shown(size_t i) { return renderer->sharedMaterials().at(i); }
    /// The private copy of the role material.
    std::shared_ptr<Material> Copy() { return vision->roleRenderers.at(0)->materials.at(0); }
    // The position in `datas` is the number ApplyEffect takes: with {none, stone, glow},
    // ApplyEffect(2) selects glow.
    void UseConfig(std::vector<RoleEffectConfig::EffectData> datas) {
        auto c = std::make_shared<RoleEffectConfig>();
        c->datas = std::move(datas);
        RoleEffectConfig::SetConfig(c);
    }
    // RoleEffect lives on the renderer's object, not on the root. It stays there, disabled, once
    // the extra pass is switched off, so the tests check enabled() rather than whether it exists.
    std::shared_ptr<RoleEffect> ExtraPass() { return renderer->gameObject()->GetComponent<RoleEffect>(); }

    std::shared_ptr<Material> roleMat, sceneMat;
    std::shared_ptr<GameObject> root;
    std::shared_ptr<MeshRenderer> renderer;
    std::shared_ptr<RoleVision> vision;
};

TEST_F(RoleVisionTest, OnlyRoleMaterialsAreCopiedAndOnlyTheCopiesChange) {
    ASSERT_EQ(vision->roleRenderers.size(), 1u);
    auto& rr = *vision->roleRenderers[0];
    EXPECT_EQ(rr.subMeshCount, 2);
    ASSERT_EQ(rr.materials.size(), 1u);
    // instancedMaterials runs parallel to the sub-meshes and keeps the shared pointer where
    // nothing was copied, while `materials` lists just the copies: two entries against one here.
    EXPECT_NE(rr.instancedMaterials[0], roleMat);
    EXPECT_EQ(rr.instancedMaterials[1], sceneMat);
    EXPECT_EQ(Shown(0), roleMat);  // nothing shown differently before an effect

    vision->FadeOutTransparent(1);
    vision->FadeInDisslove(1);
    vision->ApplyFlash(0.2f);
    // The fade, the dissolve and the flash all work on one copy, so they can overlap. Showing that
    // copy in slot 0 must leave slot 1 as it was.
    EXPECT_EQ(Shown(0), Copy());
    EXPECT_EQ(Shown(1), sceneMat);
    EXPECT_EQ(Copy()->renderQueue(), 3000);
    EXPECT_TRUE(Copy()->IsKeywordEnabled("DISSLOVE_ON"));
    EXPECT_TRUE(Copy()->IsKeywordEnabled("FLASH_ON"));
    // Other renderers could use these same materials, so a changed alpha, keyword or queue here
    // would show up on objects that have no effect running.
    for (auto& m : {roleMat, sceneMat}) {
        EXPECT_FLOAT_EQ(AlphaOf(m), 1);
        EXPECT_TRUE(m->shaderKeywords().empty());
        EXPECT_EQ(m->renderQueue(), m->shader()->renderQueue());
    }

    // Disabling undoes everything and shows the shared materials again.
    vision->SetEnabled(false);
    EXPECT_EQ(Shown(0), roleMat);
    EXPECT_FALSE(Copy()->IsKeywordEnabled("DISSLOVE_ON"));
    EXPECT_FALSE(Copy()->IsKeywordEnabled("FLASH_ON"));
    EXPECT_EQ(vision->transparentFadeState, FadeState::None);
    EXPECT_FALSE(vision->flashing);
}

TEST_F(RoleVisionTest, TransparentFadeInRevertsAtTheEndAndFadeOutStopsShortOfZero) {
    vision->FadeInTransparent(0.5f);
    // The call itself writes the starting alpha, before any Step. Otherwise the character would be
    // drawn opaque until the next update.
    EXPECT_FLOAT_EQ(AlphaOf(Copy()), 0);
    EXPECT_EQ(Copy()->GetFloat("_SrcBlend"), 5);
    vision->Step(0.25f);
    // 0.25 s of a 0.5 s fade is half the way, so alpha is 0.5.
    EXPECT_NEAR(AlphaOf(Copy()), 0.5f, 1e-5);
    vision->Step(0.25f);
    // The second step reaches exactly 0.5 s, which already counts as the end. A finished fade-in
    // restores the queue and the blend factors, since the character is opaque again.
    EXPECT_EQ(vision->transparentFadeState, FadeState::None);
    EXPECT_EQ(Copy()->renderQueue(), Copy()->shader()->renderQueue());
    EXPECT_EQ(Copy()->GetFloat("_SrcBlend"), 1);
    EXPECT_EQ(Copy()->GetFloat("_DstBlend"), 0);

    vision->FadeOutTransparent(1);
    EXPECT_FLOAT_EQ(AlphaOf(Copy()), 1);
    // Twenty steps of 0.1 s make 2 s, twice the length of the fade. Fading out has no closing
    // step: the state stays FadeOut, the transparent queue is kept and alpha rests between 0 and
    // 0.15.
    for (int i = 0; i < 20; ++i)
        vision->Step(0.1f);
    EXPECT_EQ(vision->transparentFadeState, FadeState::FadeOut);
    EXPECT_GT(AlphaOf(Copy()), 0);
    EXPECT_LT(AlphaOf(Copy()), 0.15f);
    EXPECT_EQ(Copy()->renderQueue(), 3000);

    // Frames drive the component by the frame time.
    vision->FadeInTransparent(1);
    // Three frames of 0.1 s bring a one-second fade to about 0.3. The tolerance of 0.11 allows for
    // one frame more or less, and the fade-in takes over from the fade-out still in force.
    Frames(3, 0.1);
    EXPECT_NEAR(AlphaOf(Copy()), 0.3f, 0.11f);
}

TEST_F(RoleVisionTest, DissolveAndFlashRunTheirValuesAndSwitchTheirKeywordsOff) {
    vision->FadeInDisslove(1);
    EXPECT_TRUE(Copy()->IsKeywordEnabled("DISSLOVE_ON"));
    vision->Step(0.25f);
    // `_Disslove` is the dissolved share, so it falls while fading in: 1 - 0.25 / 1 = 0.75. Fading
    // out runs the other way and gives 0.25 after the same step.
    EXPECT_NEAR(Copy()->GetFloat("_Disslove"), 0.75f, 1e-5);
    vision->Step(1);
    EXPECT_FALSE(Copy()->IsKeywordEnabled("DISSLOVE_ON"));
    EXPECT_EQ(vision->dissloveFadeState, FadeState::None);

    vision->FadeOutDisslove(1);
    vision->Step(0.25f);
    EXPECT_NEAR(Copy()->GetFloat("_Disslove"), 0.25f, 1e-5);
    vision->Step(1);
    // A finished fade-out keeps both its state and its keyword, as switching the keyword off would
    // bring the character back into view.
    EXPECT_EQ(vision->dissloveFadeState, FadeState::FadeOut);
    EXPECT_TRUE(Copy()->IsKeywordEnabled("DISSLOVE_ON"));

    vision->ApplyFlash(0.2f);
    vision->Step(0.05f);
    // The flash decays from 1: 1 - 0.05 / 0.2 = 0.75.
    EXPECT_NEAR(Copy()->GetFloat("_Flash"), 0.75f, 1e-5);
    vision->Step(0.2f);
    EXPECT_FALSE(Copy()->IsKeywordEnabled("FLASH_ON"));
    // The time is now 0.25 s, past the 0.2 s asked for. The keyword goes off but `flashing` stays
    // true, so the flag does not tell whether a flash is still visible.
    EXPECT_TRUE(vision->flashing);
    vision->ApplyFlash(0.2f);  // restarts
    EXPECT_TRUE(Copy()->IsKeywordEnabled("FLASH_ON"));
    EXPECT_EQ(vision->currentFlashTime, 0);
}

TEST_F(RoleVisionTest, ConfiguredEffectsReplaceOrAddAndSwitchCleanly) {
    // Both use the same shader, so the checks below rely on the two being separate objects.
    auto replace = MaterialOf("Prismwork/Diffuse");
    auto add = MaterialOf("Prismwork/Diffuse");
    UseConfig({{"none", EffectType::None, nullptr},
               {"stone", EffectType::Replace, replace},
               {"glow", EffectType::Add, add}});

    vision->ApplyEffect(2);
    ASSERT_TRUE(ExtraPass());
    EXPECT_TRUE(ExtraPass()->enabled());
    EXPECT_EQ(ExtraPass()->material, add);
    EXPECT_EQ(ExtraPass()->subMeshCount, 2);
    EXPECT_EQ(Shown(0), roleMat);

    // Add -> Replace: the extra pass goes first.
    vision->ApplyEffect(1);
    EXPECT_FALSE(ExtraPass()->enabled());
    EXPECT_EQ(Shown(0), replace);
    EXPECT_EQ(Shown(1), replace);
    EXPECT_EQ(vision->currentEffect, EffectType::Replace);

    // A flash is refused while replaced; the same number again does nothing.
    vision->ApplyFlash(0.2f);
    EXPECT_FALSE(vision->flashing);
    // Puts the original materials back behind the component's back. If the repeated ApplyEffect(1)
    // did any work, slot 0 would show `replace` again.
    renderer->SetSharedMaterials({roleMat, sceneMat});
    vision->ApplyEffect(1);
    EXPECT_EQ(Shown(0), roleMat);

    // Replace -> Add: the character's materials come back first.
    vision->ApplyEffect(2);
    EXPECT_EQ(Shown(0), roleMat);
    EXPECT_EQ(Shown(1), sceneMat);
    EXPECT_TRUE(ExtraPass()->enabled());

    // DisableEffect resets the number so the same one applies again.
    vision->DisableEffect();
    EXPECT_EQ(vision->curretEffectID, -1);
    EXPECT_FALSE(ExtraPass()->enabled());
    vision->ApplyEffect(2);
    EXPECT_TRUE(ExtraPass()->enabled());

    // An entry of type None, and a number the table lacks, apply nothing but are recorded.
    for (int id : {0, 7}) {
        // Number 7 lies beyond the three entries. It is stored like a valid number, so
        // curretEffectID alone does not show that an effect is active; currentEffect does.
        vision->ApplyEffect(id);
        EXPECT_EQ(vision->currentEffect, EffectType::None);
        EXPECT_EQ(vision->curretEffectID, id);
    }
}

TEST_F(RoleVisionTest, AReplaceEffectFollowsTheTransparentFadeThroughItsOwnCopy) {
    auto replace = MaterialOf("Prismwork/Diffuse");
    UseConfig({{"stone", EffectType::Replace, replace}});
    vision->ApplyEffect(0);
    vision->FadeInTransparent(1);
    // The fade needs a material whose alpha it may change, so it makes a copy of the configured
    // one and shows that. The configured material belongs to the table and keeps alpha 1
    // throughout.
    ASSERT_TRUE(vision->instancedEffectMaterial);
    EXPECT_NE(vision->instancedEffectMaterial, replace);
    EXPECT_EQ(Shown(0), vision->instancedEffectMaterial);
    EXPECT_FLOAT_EQ(AlphaOf(vision->instancedEffectMaterial), 0);
    vision->Step(0.5f);
    EXPECT_NEAR(AlphaOf(vision->instancedEffectMaterial), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(AlphaOf(replace), 1);
    vision->Step(0.6f);
    EXPECT_FLOAT_EQ(AlphaOf(vision->instancedEffectMaterial), 1);

    // A fade removes an extra-pass effect.
    UseConfig({{"glow", EffectType::Add, replace}});
    // The new table reuses number 0. Without this reset ApplyEffect(0) would see the number it
    // already holds and do nothing.
    vision->DisableEffect();
    vision->ApplyEffect(0);
    vision->FadeOutTransparent(1);
    // Unlike a replacement, which survives the fade above, an extra pass is dropped and its number
    // goes back to -1, so the same effect can be applied again later.
    EXPECT_EQ(vision->currentEffect, EffectType::None);
    EXPECT_EQ(vision->curretEffectID, -1);
    EXPECT_FALSE(ExtraPass()->enabled());
}

TEST_F(RoleVisionTest, WithoutRenderersTheComponentDisablesItself) {
    auto empty = GameObject::Create("Empty");
    auto v = empty->AddComponent<RoleVision>();
    EXPECT_FALSE(v->enabled());
    EXPECT_TRUE(v->roleRenderers.empty());
    v->FadeInTransparent(1);
    v->ApplyEffect(3);  // no configuration: recorded with type None
    // The calls above reach a disabled component with no renderers and no table, and must get
    // through without touching either.
    EXPECT_EQ(v->currentEffect, EffectType::None);
}

TEST_F(RoleVisionTest, MaterialUtilBlendsRoleShadersByPropertiesAndSwapsSceneShaders) {
    auto role = Shader::Find("Prismwork/Role/Mount");
    ASSERT_TRUE(role);
    struct Case {
        float mode;
        int queueAfterRevert;  // -1: the shader's own
    };
    // `_Mode` decides which queue a revert restores. For mode 3 that is 3000 again, so there the
    // blend factors are what show that the revert took place.
    for (Case c : {Case{0, -1}, Case{1, 2450}, Case{3, 3000}}) {
        Material m(role);
        m.SetFloat("_Mode", c.mode);
        MaterialUtil::SetAsTransparant(&m);
        EXPECT_EQ(m.renderQueue(), 3000);
        EXPECT_EQ(m.GetFloat("_SrcBlend"), 5);
        EXPECT_EQ(m.GetFloat("_DstBlend"), 10);
        MaterialUtil::RevertTransparant(&m);
        EXPECT_EQ(m.renderQueue(), c.queueAfterRevert < 0 ? role->renderQueue() : c.queueAfterRevert)
            << "_Mode " << c.mode;
        EXPECT_EQ(m.GetFloat("_SrcBlend"), 1);
        EXPECT_EQ(m.GetFloat("_DstBlend"), 0);
    }
    // A scene shader goes to its twin and back, keeping its values; a normal-mapped one comes back
    // plain.
    Material scene(Shader::Find("Prismwork/Diffuse"));
    scene.SetColor({1, 0, 0, 1});
    MaterialUtil::SetAsTransparant(&scene);
    EXPECT_EQ(scene.shader()->name(), "Hidden/Prismwork/Transparent/Diffuse");
    EXPECT_EQ(scene.renderQueue(), 3000);
    MaterialUtil::RevertTransparant(&scene);
    EXPECT_EQ(scene.shader()->name(), "Prismwork/Diffuse");
    EXPECT_EQ(scene.color().r, 1);
    // Two scene shaders share this twin, so the twin's name cannot tell a revert which of them it
    // came from.
    EXPECT_EQ(MaterialUtil::transparantReplaceShaders().at("Prismwork/Normalmap/Diffuse"),
              "Hidden/Prismwork/Transparent/Diffuse");
    // Another shader is left alone, and so is a missing material.
    Material other(Shader::Find("Prismwork/Unlit"));
    MaterialUtil::SetAsTransparant(&other);
    EXPECT_EQ(other.shader()->name(), "Prismwork/Unlit");
    MaterialUtil::SetAsTransparant(nullptr);
}

TEST_F(RoleVisionTest, TheEffectTableReadsFromATemplateAndRefusesBadTypes) {
    // The template refers to the component by its type name, so the type has to be registered
    // before the template is instantiated.
    ardenvale::RegisterRenderRoleComponents();
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Table", "components": [
        {"type": "RoleEffectConfig", "fields": {"datas": [{"name": "a", "effectType": 2, "material": null},
                                                          {"name": "b", "effectType": 1}]}}]}})",
                                   "table");
    auto root = Instantiate(t);
    auto c = root->GetComponent<RoleEffectConfig>();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->datas.size(), 2u);
    EXPECT_EQ(c->datas[0].effectType, EffectType::Add);
    EXPECT_EQ(c->datas[1].name, "b");
    // The stored number must match an effect type: 2 is read as Add above, while 3 is refused with
    // an error that concerns effectType.
    testing_support::ExpectFieldsRefused("RoleEffectConfig", R"({"datas": [{"effectType": 3}]})",
                                         "effectType");
}
