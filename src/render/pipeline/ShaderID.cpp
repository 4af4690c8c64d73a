/*
 * Turns a fixed list of shader property names into integer ids and hands them out as constants and
 * as a list. The first call to Table() registers the names in one pass; later constants and All()
 * read the same stored vector. A constant is tied to its name by position alone: the number given
 * to Id() is the name's place in kNames. The constants are filled by dynamic initialisation, so
 * PropertyToID has to work that early, and static initialisers in other source files must not rely
 * on these constants being set.
 */
#include "render/pipeline/ShaderID.h"

#include "engine/render/Shader.h"

namespace ardenvale {

namespace {
// The names in declaration order; the fields below take their ids from this table, so the two
// cannot drift apart.
const char* const kNames[] = {
    "_Color",
    "_RimColor",
    "_MainTex",
    "_MainTex_ST",
    "_AlphaTex",
    "_Cutoff",
    "_IllumColor",
    "_LightMap",
    "_MainLightDir",
    "_MainLightCol",
    "_FogHeight",
    "_Wind",
    "_GrassNoiseTex",
    "_GrassNoise",
    "_RainParam",
    "_RainNoise",
    "_RainColor",
    "_RainLightningColor",
    "_RolePos",
    "_DisplaceParam",
    "_DisplaceTex",
    "_ScreenCopyTexture",
    "_ReflectionTex",
    "_GrassCutterTex",
    "_GrassCutterParam",
    "_GrassCutterHeight",
    "_ShadowTex",
    "_ShadowMatrix",
    "_ShadowParam",
    "_ColorBuffer",
    "_Skybox",
    "_SunPosition",
    "_SunColor",
    "_BlurRadius4",
    "_BloomTex",
    "_BaseTex",
    "_Threshold",
    "_SampleScale",
    "_BloomParam",
    "_LutTex",
    "_LutParam",
    "_VignettingIntensity",
    "_Saturation",
    "_RadialBlurParam",
    "_Flash",
    "_Disslove",
    "_WaveScale",
    "WaveSpeed",
    "_ReflDistort",
    "_RefrDistort",
    "_MinRefraction",
};
// Catches a name added or removed without revisiting the indices below, but not a reordering:
// swapping two entries still compiles and exchanges the ids of two constants.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 51);

// The function-local static is built on first use, so it is ready whether the first caller is a
// constant below or All() called from another file's static initialiser.
const std::vector<std::pair<std::string, int>>& Table() {
    static const std::vector<std::pair<std::string, int>> table = [] {
        std::vector<std::pair<std::string, int>> t;
        for (const char* n : kNames)
            t.emplace_back(n, kestrel::Shader::PropertyToID(n));
        return t;
    }();
    return table;
}

// The index must stay below 51, since the vector's operator[] does not check it. For example,
// Id(3) gives the id registered for "_MainTex_ST".
int Id(size_t index) {
    return Table()[index].second;
}
}  // namespace

const int ShaderID::Color = Id(0);
const int ShaderID::RimColor = Id(1);
const int ShaderID::MainTex = Id(2);
const int ShaderID::MainTexST = Id(3);
const int ShaderID::AlphaTex = Id(4);
const int ShaderID::Cutoff = Id(5);
const int ShaderID::IllumColor = Id(6);
const int ShaderID::LightMap = Id(7);
const int ShaderID::MainLightDir = Id(8);
const int ShaderID::MainLightCol = Id(9);
const int ShaderID::FogHeight = Id(10);
const int ShaderID::Wind = Id(11);
const int ShaderID::GrassNoiseTex = Id(12);
const int ShaderID::GrassNoise = Id(13);
const int ShaderID::RainParam = Id(14);
const int ShaderID::RainNoise = Id(15);
const int ShaderID::RainColor = Id(16);
const int ShaderID::RainLightningColor = Id(17);
const int ShaderID::RolePos = Id(18);
const int ShaderID::DisplaceParam = Id(19);
const int ShaderID::DisplaceTex = Id(20);
const int ShaderID::ScreenCopy = Id(21);
const int ShaderID::ReflectionTex = Id(22);
const int ShaderID::GrassCutterTex = Id(23);
const int ShaderID::GrassCutterParam = Id(24);
const int ShaderID::GrassCutterHeight = Id(25);
const int ShaderID::ShadowTex = Id(26);
const int ShaderID::ShadowMatrix = Id(27);
const int ShaderID::ShadowParam = Id(28);
const int ShaderID::ColorBuffer = Id(29);
const int ShaderID::Skybox = Id(30);
const int ShaderID::SunPosition = Id(31);
const int ShaderID::SunColor = Id(32);
const int ShaderID::BlurRadius4 = Id(33);
const int ShaderID::BloomTex = Id(34);
const int ShaderID::BaseTex = Id(35);
const int ShaderID::Threshold = Id(36);
const int ShaderID::SampleScale = Id(37);
const int ShaderID::BloomParam = Id(38);
const int ShaderID::LutTex = Id(39);
const int ShaderID::LutParam = Id(40);
const int ShaderID::VignettingIntensity = Id(41);
const int ShaderID::Saturation = Id(42);
const int ShaderID::RadialBlurParam = Id(43);
const int ShaderID::Flash = Id(44);
const int ShaderID::Disslove = Id(45);
const int ShaderID::WaveScale = Id(46);
// Entry 47 is "WaveSpeed", the one name in the table without a leading underscore; the lookup uses
// the exact string.
const int ShaderID::WaveSpeed = Id(47);
const int ShaderID::ReflDistort = Id(48);
const int ShaderID::RefrDistort = Id(49);
const int ShaderID::MinRefracion = Id(50);

const std::vector<std::pair<std::string, int>>& ShaderID::All() {
    return Table();
}

}  // namespace ardenvale
