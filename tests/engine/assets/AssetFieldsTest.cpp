// Component fields that hold assets, lists, plain structs, curves and gradients: read from bundles
// and the resources directory, written back by stored name, shared by copies, and refused with the
// field's JSON path when wrong.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "TestComponents.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/Texture2D.h"
#include "support/EngineFixture.h"
#include "support/Png.h"
#include "support/TempDir.h"

using namespace kestrel;
using namespace assets_test;
using testing::HasSubstr;

namespace {

// Members that a JSON object leaves out keep these defaults, so {"min": -2} reads as min -2 and
// max 1. Keys that Serialize does not name are refused, as {"mix": 1} is in the table of bad
// values.
struct Range {
    float min = 0, max = 1;
    void Serialize(Serializer& s) {
        s.Field("min", min);
        s.Field("max", max);
    }
};

// Element type for StructList that mixes plain values with an asset, an object reference and a
// nested struct. Reading one element therefore needs the resolver, the object tree and a JSON path
// that keeps growing, for example ".stops[0].range.low". An empty element {} gives a Stop with all
// its defaults.
struct Stop {
    float time = 0;
    std::string label;
    std::shared_ptr<Texture2D> icon;
    std::shared_ptr<GameObject> target;
    Range range;
    void Serialize(Serializer& s) {
        s.Field("time", time);
        s.Field("label", label);
        s.Asset("icon", icon);
        s.Field("target", target);
        s.Struct("range", range);
    }
};

// Component with a field for each kind under test. The single Serialize method serves reading,
// writing and copying, and its strings are both the JSON keys and the next part of an error's
// path, so renaming one also means changing kFullFields and the expected paths below.
class Holder : public Behaviour {
public:
    std::shared_ptr<Texture2D> texture;
    // Declared with the base type, so a stored Texture2D has to be accepted through a pointer to
    // Texture, while the field above insists on a Texture2D.
    std::shared_ptr<Texture> anyTexture;
    std::shared_ptr<ObjectTemplate> prefab;
    std::vector<std::shared_ptr<Texture2D>> textures;
    std::vector<std::shared_ptr<GameObject>> objects;
    std::vector<std::shared_ptr<Marker>> markers;
    std::vector<double> doubles;
    std::vector<Vector2> v2s;
    std::vector<Vector3> v3s;
    std::vector<Vector4> v4s;
    std::vector<Color> colors;
    Range range;
    std::vector<Stop> stops;
    AnimationCurve curve;
    Gradient gradient;

    void Serialize(Serializer& s) override {
        s.Asset("texture", texture);
        s.Asset("anyTexture", anyTexture);
        s.Asset("prefab", prefab);
        s.AssetList("textures", textures);
        s.Field("objects", objects);
        // An entry may name just the object, as {"object": "A"} does. It then has to end at that
        // object's Marker, and an object without one is an error instead of a null entry.
        s.RefList("markers", markers, "Marker");
        s.Field("doubles", doubles);
        s.Field("v2s", v2s);
        s.Field("v3s", v3s);
        s.Field("v4s", v4s);
        s.Field("colors", colors);
        s.Struct("range", range);
        s.StructList("stops", stops);
        s.Field("curve", curve);
        s.Field("gradient", gradient);
    }
};

// Makes a w by h picture with four bytes per pixel, each set to 90, so 2x2 takes 16 bytes. The
// content is the same everywhere; where tests must tell two pictures apart they do it by object
// identity or by width.
std::string Png(int w, int h) {
    return testing_support::PngFromRgba(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4), 90));
}

/// A template whose root carries one Holder with `fields`, a child "A" with a Marker and a child "B".
std::string HolderTemplate(const std::string& fields) {
    // `fields` is pasted in unescaped, so it must be a complete JSON value, and faulty values
    // reach the parser exactly as written. The Holder is the root's first component, which is why
    // the error paths in these tests start with "$.root.components[0].fields".
    return R"({"format": 1, "root": {"name": "Root", "components": [{"type": "Holder", "fields": )" + fields +
           R"(}], "children": [{"name": "A", "components": [{"type": "Marker", "fields": {"id": 7}}]}, {"name": "B"}]}})";
}

// Holds the special cases next to the ordinary ones: null entries inside lists, "" for the
// template's root, infinity spelled as a string because JSON has no such number, a colour without
// alpha, a range with one member and an empty stop. Icon.png is in the "props" bundle, but
// Grass.png and Tree.json are in "common", so props can load this text only with common open and
// set as a dependency.
const char* kFullFields = R"({
  "texture": {"asset": "textures/Icon.png"},
  "anyTexture": {"asset": "textures/Grass.png"},
  "prefab": {"asset": "prefabs/Tree.json"},
  "textures": [{"asset": "textures/Grass.png"}, null, {"asset": "textures/Icon.png"}],
  "objects": [{"object": "B"}, null, {"object": ""}],
  "markers": [{"object": "A"}, {"object": "A", "component": "Marker"}],
  "doubles": [0.1, "Infinity"],
  "v2s": [[1, 2]], "v3s": [[1, 2, 3], [4, 5, 6]], "v4s": [[1, 2, 3, 4]],
  "colors": [[1, 0, 0], [0, 1, 0, 0.5]],
  "range": {"min": -2},
  "stops": [{"time": 0.5, "label": "half", "icon": {"asset": "textures/Grass.png"}, "target": {"object": "A"},
             "range": {"max": 9}}, {}],
  "curve": {"keys": [[0, 0, 0, 0], [1, 2, 2, 2], [2, 2, "Infinity", 0]], "postWrapMode": "loop"},
  "gradient": {"mode": "fixed", "colorKeys": [[1, 0, 0, 0], [0, 0, 1, 1]], "alphaKeys": [[0.5, 0]]}
})";

/// Names looked up in a map (for documents read outside a bundle).
class MapResolver final : public AssetResolver {
public:
    std::map<std::string, std::shared_ptr<Object>> assets;
    // An unknown name gives null instead of throwing. The reader turns that into an AssetError
    // carrying the field's path, with the text from Describe at the end: "no asset "nope" in the
    // test assets".
    std::shared_ptr<Object> Resolve(const std::string& name) override {
        auto it = assets.find(name);
        return it == assets.end() ? nullptr : it->second;
    }
    std::string Describe() const override { return "the test assets"; }
};

class AssetFieldsTest : public testing_support::EngineTest {
protected:
    // The component types have to be registered before a template naming them is read, because an
    // unknown type name is an error. Running this again for the next test is fine: registering the
    // same name and type pair twice is allowed.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterTestComponents();
        ComponentRegistry::Register<Holder>("Holder");
    }
    /// "common": textures/Grass.png (4x4), textures/Shared.png (1x1), prefabs/Tree.json.
    std::shared_ptr<AssetBundle> Common() {
        // Shared.png is also in the props bundle at another size, while Grass.png and Tree.json
        // are here alone. The tests for search order and for missing dependencies rest on that
        // split.
        AssetBundleBuilder b("common");
        b.Add(AssetKind::Texture, "textures/Grass.png", Png(4, 4));
        b.Add(AssetKind::Texture, "textures/Shared.png", Png(1, 1));
        b.Add(AssetKind::ObjectTemplate, "prefabs/Tree.json", R"({"format": 1, "root": {"name": "Tree"}})");
        return AssetBundle::LoadFromMemory(b.Build());
    }
    /// "props": textures/Icon.png (2x2), textures/Shared.png (3x3) and the template prefabs/Holder.json.
    std::shared_ptr<AssetBundle> Props(const std::string& fields, const std::string& name = "props") {
        // The returned bundle has no dependencies set; a test that uses names from common must add
        // them before it loads the template. A different `name` allows a second bundle of the same
        // content kind beside an open "props".
        AssetBundleBuilder b(name);
        b.Add(AssetKind::Texture, "textures/Icon.png", Png(2, 2));
        b.Add(AssetKind::Texture, "textures/Shared.png", Png(3, 3));
        b.Add(AssetKind::ObjectTemplate, "prefabs/Holder.json", HolderTemplate(fields));
        return AssetBundle::LoadFromMemory(b.Build());
    }
    static std::shared_ptr<Holder> HolderOf(const std::shared_ptr<GameObject>& go) {
        return go->GetComponent<Holder>();
    }
};

TEST_F(AssetFieldsTest, BundleTemplateReadsEveryNewFieldKind) {
    auto common = Common();
    auto props = Props(kFullFields);
    // Asset names are looked up while the template loads, so this must come before LoadAsset.
    // Without it Grass.png would not be found and the load would return null.
    props->SetDependencies({"common"});
    auto t = props->LoadAsset<ObjectTemplate>("prefabs/Holder.json");
    // A bundle reports a bad template by logging an error and returning null, not by throwing, so
    // the logged text is printed here to show the cause.
    ASSERT_TRUE(t) << testing::PrintToString(Logged(LogType::Error));
    auto go = Instantiate(t);
    auto h = HolderOf(go);
    auto icon = props->LoadAsset<Texture2D>("textures/Icon.png");
    auto grass = common->LoadAsset<Texture2D>("textures/Grass.png");
    EXPECT_EQ(h->texture, icon);  // the bundle's own object, not a copy
    EXPECT_EQ(h->anyTexture, grass);
    EXPECT_EQ(h->prefab, common->LoadAsset<ObjectTemplate>("prefabs/Tree.json"));
    // The null in the middle keeps its place, so later entries do not move up an index.
    EXPECT_EQ(h->textures, (std::vector<std::shared_ptr<Texture2D>>{grass, nullptr, icon}));
    GameObject* a = go->transform()->Find("A")->gameObject();
    GameObject* b = go->transform()->Find("B")->gameObject();
    ASSERT_EQ(h->objects.size(), 3u);
    EXPECT_EQ(h->objects[0].get(), b);
    EXPECT_EQ(h->objects[1], nullptr);
    // The empty path means the root of this instance, not the template's own data, so it must
    // equal the object that Instantiate returned.
    EXPECT_EQ(h->objects[2], go);
    ASSERT_EQ(h->markers.size(), 2u);
    EXPECT_EQ(h->markers[0], a->GetComponent<Marker>());
    EXPECT_EQ(h->markers[1]->id, 7);
    EXPECT_EQ(h->doubles[0], 0.1);
    EXPECT_TRUE(std::isinf(h->doubles[1]));
    EXPECT_EQ(h->v2s, (std::vector<Vector2>{{1, 2}}));
    EXPECT_EQ(h->v3s, (std::vector<Vector3>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(h->v4s, (std::vector<Vector4>{{1, 2, 3, 4}}));
    // The first colour was given three numbers and gets alpha 1; the second gave its own 0.5.
    EXPECT_EQ(h->colors, (std::vector<Color>{{1, 0, 0, 1}, {0, 1, 0, 0.5f}}));
    EXPECT_EQ(h->range.min, -2);
    EXPECT_EQ(h->range.max, 1);  // absent: keeps its default
    ASSERT_EQ(h->stops.size(), 2u);
    EXPECT_EQ(h->stops[0].label, "half");
    EXPECT_EQ(h->stops[0].icon, grass);
    EXPECT_EQ(h->stops[0].target.get(), a);
    EXPECT_EQ(h->stops[0].range.max, 9);
    EXPECT_EQ(h->stops[1].time, 0);
    EXPECT_EQ(h->curve.length(), 3);
    EXPECT_FLOAT_EQ(h->curve.Evaluate(1), 2);
    EXPECT_FLOAT_EQ(h->curve.Evaluate(3), 2);  // loops back into [0, 2]
    EXPECT_EQ(h->curve.postWrapMode, WrapMode::Loop);
    EXPECT_EQ(h->curve.preWrapMode, WrapMode::ClampForever);
    EXPECT_EQ(h->gradient.mode, GradientMode::Fixed);
    EXPECT_EQ(h->gradient.alphaKeys().size(), 1u);
    // In fixed mode a time takes the colour of the next key instead of a blend. The keys are red
    // at 0 and blue at 1, so 0.5 gives full blue, where blending would give a blue of 0.5.
    EXPECT_EQ(h->gradient.Evaluate(0.5f).b, 1);
}

TEST_F(AssetFieldsTest, WritingGivesStoredNamesAndReadsBackTheSame) {
    auto common = Common();
    auto props = Props(kFullFields);
    props->SetDependencies({"common"});
    auto go = Instantiate(props->LoadAsset<ObjectTemplate>("prefabs/Holder.json"));

    auto written = ObjectTemplate::FromObject(*go);
    // Passing false asks for compact text without spaces. The substrings below are written that
    // way and would not match the indented form.
    std::string json = written->ToJson(false);
    EXPECT_THAT(json, HasSubstr(R"("texture":{"asset":"textures/Icon.png"})"));
    EXPECT_THAT(json, HasSubstr(R"("prefab":{"asset":"prefabs/Tree.json"})"));
    // The source text gave min alone, yet max is written too: writing puts out the current value
    // of a field, whether or not it was in the text that was read.
    EXPECT_THAT(json, HasSubstr(R"("range":{"min":-2.0,"max":1.0})"));
    EXPECT_THAT(json, HasSubstr(R"("postWrapMode":"loop")"));

    // The written template holds the same asset objects, and writing its instance again gives the
    // same text: every kind reads back what it wrote.
    auto again = Instantiate(written);
    auto h = HolderOf(again);
    EXPECT_EQ(h->texture, props->LoadAsset<Texture2D>("textures/Icon.png"));
    EXPECT_EQ(h->stops[0].icon, common->LoadAsset<Texture2D>("textures/Grass.png"));
    EXPECT_EQ(h->stops[0].target.get(), again->transform()->Find("A")->gameObject());
    // Instantiate adds "(Clone)" to the root's name, so the name has to be set back or the two
    // texts would differ in that one place.
    again->SetName(go->name());
    EXPECT_EQ(ObjectTemplate::FromObject(*again)->ToJson(false), json);

    // Read from text through a resolver of the same names, too.
    MapResolver names;
    // Parsing from text has no bundle to search, so each name is bound by hand to the object of
    // the bundle that holds it: Icon.png from props, Grass.png from common. Using the same objects
    // makes this route comparable with the one above.
    for (const auto& n : {"textures/Icon.png", "textures/Grass.png"})
        names.assets[n] = props->Contains(n) ? props->LoadAsset(n) : common->LoadAsset(n);
    names.assets["prefabs/Tree.json"] = common->LoadAsset("prefabs/Tree.json");
    auto parsed = Instantiate(ObjectTemplate::Parse(json, "written.json", &names));
    parsed->SetName(go->name());
    EXPECT_EQ(ObjectTemplate::FromObject(*parsed)->ToJson(false), json);
}

TEST_F(AssetFieldsTest, CopiesShareAssetsAndUnloadedAssetsCannotBeWritten) {
    auto go = GameObject::Create("Live");
    auto h = go->AddComponent<Holder>();
    auto made = std::make_shared<Texture2D>(2, 2);  // made in code: no stored name
    h->texture = made;
    h->textures = {made, nullptr};
    // The braces fill Stop in the order its members are declared: time, label, icon, target,
    // range. Reordering those members changes what this line sets.
    h->stops = {Stop{1, "x", made, nullptr, {}}};

    // Copying a live object passes asset pointers on directly, so it works for a texture without a
    // stored name. Writing to a template, as below, needs the name and must fail.
    auto copy = HolderOf(Instantiate(go));
    EXPECT_EQ(copy->texture, made);
    EXPECT_EQ(copy->textures, h->textures);
    EXPECT_EQ(copy->stops[0].icon, made);

    try {
        ObjectTemplate::FromObject(*go);
        FAIL() << "an asset without a stored name was written";
    } catch (const AssetError& e) {
        // The textures list and the stop hold the same unnamed texture, but Serialize visits
        // "texture" first, so that is the field named in the error.
        EXPECT_THAT(e.what(), HasSubstr("field \"texture\""));
        EXPECT_THAT(e.what(), HasSubstr("no stored name"));
    }
    // A destroyed asset is written as null.
    h->textures.clear();
    h->stops.clear();
    // The field still holds a shared_ptr, so the C++ object lives on after this call. The null
    // written below therefore comes from its destroyed state and not from an empty pointer.
    Object::DestroyImmediate(made);
    // The opening quote matters in this match: it keeps the null of "anyTexture" from satisfying
    // the check.
    EXPECT_THAT(ObjectTemplate::FromObject(*go)->ToJson(false), HasSubstr(R"("texture":null)"));
}

TEST_F(AssetFieldsTest, OwnBundleIsSearchedBeforeItsDependencies) {
    auto common = Common();
    auto props = Props(
        R"({"texture": {"asset": "textures/Shared.png"}, "anyTexture": {"asset": "textures/Grass.png"}})");
    // Shared.png is 1 pixel wide in common and 3 in props, so the width shows which one was
    // picked. Grass.png, which props lacks, shows that the search then goes on to the
    // dependencies.
    props->SetDependencies({"common"});
    auto h = HolderOf(Instantiate(props->LoadAsset<ObjectTemplate>("prefabs/Holder.json")));
    EXPECT_EQ(h->texture->width(), 3);  // props' own Shared.png, not common's
    EXPECT_EQ(h->anyTexture, common->LoadAsset("textures/Grass.png"));
}

TEST_F(AssetFieldsTest, AssetsOfAnUnloadedBundleReadAsNullInLaterInstances) {
    auto common = Common();
    auto props = Props(
        R"({"texture": {"asset": "textures/Icon.png"}, "anyTexture": {"asset": "textures/Grass.png"}})");
    props->SetDependencies({"common"});
    auto t = props->LoadAsset<ObjectTemplate>("prefabs/Holder.json");
    // The template was loaded while common was open, so its names are already resolved. Unloading
    // with true takes the loaded texture away as well, and a later instance reads that reference
    // as null instead of failing, while the reference into props still holds.
    common->Unload(true);
    auto h = HolderOf(Instantiate(t));
    EXPECT_EQ(h->anyTexture, nullptr);
    EXPECT_EQ(h->texture, props->LoadAsset("textures/Icon.png"));
}

TEST_F(AssetFieldsTest, DependenciesComeFromTheLastLoadedManifestUntilSet) {
    auto common = Common();
    auto props = Props(R"({"anyTexture": {"asset": "textures/Grass.png"}})");
    EXPECT_TRUE(props->dependencies().empty());
    {
        AssetBundleBuilder b("streamingassets");
        // The manifest maps each bundle name to the names it depends on. The key "props" has to
        // match the name given to the builder, since that is how an open bundle finds its entry.
        b.Add(AssetKind::Manifest, "AssetBundleManifest",
              AssetBundleManifest::Write({{"props", {"common"}}, {"common", {}}}));
        auto manifestBundle = AssetBundle::LoadFromMemory(b.Build());
        ASSERT_TRUE(manifestBundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest"));
        manifestBundle->Unload(true);  // as the bundle manager does: the dependencies stay known
    }
    EXPECT_EQ(props->dependencies(), std::vector<std::string>{"common"});
    auto h = HolderOf(Instantiate(props->LoadAsset<ObjectTemplate>("prefabs/Holder.json")));
    EXPECT_EQ(h->anyTexture, common->LoadAsset("textures/Grass.png"));

    // An explicit empty list is not the same as never having set one: it overrides the manifest,
    // which still names common for this bundle.
    props->SetDependencies({});
    EXPECT_TRUE(props->dependencies().empty());
}

TEST_F(AssetFieldsTest, AMissingDependencyOrCycleFailsTheTemplateWithAnError) {
    auto props = Props(R"({"anyTexture": {"asset": "textures/Grass.png"}})");
    props->SetDependencies({"common"});  // not open
    EXPECT_EQ(props->LoadAsset("prefabs/Holder.json"), nullptr);
    auto errors = Logged(LogType::Error);
    // One failed load must log exactly one error, and that error carries the path, the missing
    // name and the state of each dependency searched.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("$.root.components[0].fields.anyTexture"));
    EXPECT_THAT(errors[0], HasSubstr("no asset \"textures/Grass.png\" in bundle \"props\""));
    EXPECT_THAT(errors[0], HasSubstr("\"common\" (not open)"));

    // A template that names itself ends with an error, not endless recursion.
    auto loop = Props(R"({"prefab": {"asset": "prefabs/Holder.json"}})", "loop");
    // The bundle does contain this name. While the template is still being read, however, it
    // counts as not found, so a cycle ends with the same message as a missing asset.
    EXPECT_EQ(loop->LoadAsset("prefabs/Holder.json"), nullptr);
    EXPECT_THAT(Logged(LogType::Error).back(), HasSubstr("no asset \"prefabs/Holder.json\""));
}

TEST_F(AssetFieldsTest, BadFieldValuesNameTheirPath) {
    MapResolver names;
    names.assets["tex"] = std::make_shared<Texture2D>(1, 1);
    // "tex" has the type the texture fields want and "tree" is a template, so "tree" provokes the
    // wrong-type errors and any other name the not-found error.
    names.assets["tree"] = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Tree"}})", "tree");
    const std::string base = "$.root.components[0].fields";
    // `path` is relative to `base`; together they make the full path. Each row has one fault, so
    // the message cannot come from elsewhere. In the rows with references, child B exists but has
    // no Marker, and there is no object C.
    struct Case {
        const char* fields;
        std::string path;
        const char* message;
    } cases[] = {
        {R"({"texture": {"asset": "nope"}})", ".texture", "no asset \"nope\" in the test assets"},
        {R"({"texture": {"asset": "tree"}})", ".texture",
         "asset \"tree\" is a ObjectTemplate, not a Texture2D"},
        {R"({"texture": "tex"})", ".texture", "expected null or an asset reference"},
        {R"({"texture": {"asset": ""}})", ".texture.asset",
         "expected the asset's name, found an empty string"},
        {R"({"texture": {"asset": "tex", "size": 2}})", ".texture.size", "unknown key"},
        {R"({"textures": {"asset": "tex"}})", ".textures", "expected an array of asset references"},
        {R"({"textures": [{"asset": "tex"}, 5]})", ".textures[1]", "expected null or an asset reference"},
        {R"({"textures": [{"asset": "tree"}]})", ".textures[0]", "not a Texture2D"},
        {R"({"objects": [{"object": "B"}, {"object": "C"}]})", ".objects[1].object", "names no object"},
        {R"({"markers": [{"object": "B"}]})", ".markers[0]", "has no Marker"},
        {R"({"v3s": [[1, 2, 3], [1, 2]]})", ".v3s[1]", "expected an array of 3 numbers"},
        {R"({"colors": [[1, 0]]})", ".colors[0]", "expected an array of 4 or 3 numbers"},
        {R"({"doubles": [1, true]})", ".doubles[1]", "expected a number"},
        {R"({"range": {"min": 0, "mix": 1}})", ".range.mix", "the struct has no field of this name"},
        {R"({"range": [0, 1]})", ".range", "expected an object, found an array"},
        {R"({"range": {"min": 0, "min": 1}})", ".range.min", "duplicate key"},
        {R"({"stops": [{}, 3]})", ".stops[1]", "expected an object, found a number"},
        {R"({"stops": [{"range": {"low": 1}}]})", ".stops[0].range.low", "the struct has no field"},
        {R"({"stops": [{"icon": {"asset": "tree"}}]})", ".stops[0].icon", "not a Texture2D"},
        {R"({"curve": {"keys": [[0, 1, 0, 0]], "postWrapMode": "bounce"}})", ".curve.postWrapMode",
         "unknown wrap mode \"bounce\""},
        {R"({"curve": {"keys": [[0, 1, 0, 0], [0, 2, 0, 0]]}})", ".curve.keys[1][0]",
         "key times must increase"},
        {R"({"curve": {"keys": [[0, 1, 0]]}})", ".curve.keys[0]",
         "expected [time, value, inTangent, outTangent]"},
        {R"({"curve": {"key": []}})", ".curve.key", "unknown member"},
        {R"({"gradient": {"colorKeys": [[1,1,1,0],[1,1,1,0],[1,1,1,0],[1,1,1,0],[1,1,1,0],[1,1,1,0],[1,1,1,0],[1,1,1,0],[1,1,1,1]]}})",
         ".gradient.colorKeys", "more than 8 keys"},
        {R"({"gradient": {"mode": "smooth"}})", ".gradient.mode", "unknown gradient mode \"smooth\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        try {
            // Parse alone has to throw: field values are checked when the text is read, before
            // anything is instantiated.
            ObjectTemplate::Parse(HolderTemplate(c.fields), "bad.json", &names);
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& e) {
            EXPECT_THAT(e.what(), HasSubstr("bad.json"));
            // The colon closes the path. Without it an error at ".textures[1]" would also satisfy
            // a case that expects ".textures".
            EXPECT_THAT(e.what(), HasSubstr(base + c.path + ":"));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    EXPECT_EQ(SceneManager::GetActiveScene()->GetRootGameObjects().size(), 0u);

    // Without a resolver a document may name no asset.
    try {
        // No resolver is passed here, so even a well-formed reference is refused, whatever name it
        // holds.
        ObjectTemplate::Parse(HolderTemplate(R"({"texture": {"asset": "tex"}})"), "plain.json");
        ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
        EXPECT_THAT(e.what(), HasSubstr("only templates and scenes loaded from an asset bundle"));
    }
}

TEST_F(AssetFieldsTest, ResourcesTemplatesNameResourcePaths) {
    testing_support::TempDir dir;
    // Asset names in these documents are paths below this directory, so it has to be set before
    // the first Resources::Load.
    Application::resourcesPath = dir.path().string();
    dir.Write("Textures/Icon.png", Png(2, 2));
    dir.Write("Props/Tree.json", R"({"format": 1, "root": {"name": "Tree"}})");
    dir.Write("Props/Holder.json",
              HolderTemplate(
                  R"({"texture": {"asset": "Textures/Icon.png"}, "anyTexture": {"asset": "Textures/Icon"},
                                 "prefab": {"asset": "Props/Tree"}, "textures": [{"asset": "Textures/Icon.png"}]})"));
    dir.Write("Props/Loop.json", HolderTemplate(R"({"prefab": {"asset": "Props/Loop"}})"));

    auto t = Resources::Load<ObjectTemplate>("Props/Holder");
    ASSERT_TRUE(t);
    auto h = HolderOf(Instantiate(t));
    ASSERT_TRUE(h->texture);
    EXPECT_EQ(h->texture->width(), 2);
    EXPECT_EQ(h->textures[0], h->texture);  // one document, one object per name
    // The prefab named inside the document and a separate load of the same path must give one
    // shared object.
    EXPECT_EQ(h->prefab, Resources::Load<ObjectTemplate>("Props/Tree"));
    std::string json = ObjectTemplate::FromObject(*h->gameObjectRef())->ToJson(false);
    // Names are written back in the form the document used: with the extension for the texture,
    // without it for the prefab.
    EXPECT_THAT(json, HasSubstr(R"("texture":{"asset":"Textures/Icon.png"})"));
    EXPECT_THAT(json, HasSubstr(R"("prefab":{"asset":"Props/Tree"})"));

    try {
        // Unlike a bundle, which logs and returns null, Resources::Load lets the AssetError
        // through, so the cycle is caught here as an exception.
        Resources::Load<ObjectTemplate>("Props/Loop");
        ADD_FAILURE() << "a template naming itself loaded";
    } catch (const AssetError& e) {
        EXPECT_THAT(e.what(), HasSubstr("fields.prefab"));
        EXPECT_THAT(e.what(), HasSubstr("no asset \"Props/Loop\" in the resources directory"));
    }
}

}  // namespace
