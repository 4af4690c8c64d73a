#pragma once
// Property ids of the shader values the rendering framework sets, each taken once from the engine's
// property-name registry when the program starts. Thread: main.

#include <string>
#include <utility>
#include <vector>

namespace ardenvale {

struct ShaderID {
    static const int Color;
    static const int RimColor;
    static const int MainTex;
    static const int MainTexST;
    static const int AlphaTex;
    static const int Cutoff;
    static const int IllumColor;
    static const int LightMap;
    static const int MainLightDir;
    static const int MainLightCol;
    static const int FogHeight;
    static const int Wind;
    static const int GrassNoiseTex;
    static const int GrassNoise;
    static const int RainParam;
    static const int RainNoise;
    static const int RainColor;
    static const int RainLightningColor;
    static const int RolePos;
    static const int DisplaceParam;
    static const int DisplaceTex;
    static const int ScreenCopy;
    static const int ReflectionTex;
    static const int GrassCutterTex;
    static const int GrassCutterParam;
    static const int GrassCutterHeight;
    static const int ShadowTex;
    static const int ShadowMatrix;
    static const int ShadowParam;
    static const int ColorBuffer;
    static const int Skybox;
    static const int SunPosition;
    static const int SunColor;
    static const int BlurRadius4;
    static const int BloomTex;
    static const int BaseTex;
    static const int Threshold;
    static const int SampleScale;
    static const int BloomParam;
    static const int LutTex;
    static const int LutParam;
    static const int VignettingIntensity;
    static const int Saturation;
    static const int RadialBlurParam;
    static const int Flash;
    static const int Disslove;
    static const int WaveScale;
    static const int WaveSpeed;
    static const int ReflDistort;
    static const int RefrDistort;
    static const int MinRefracion;  // the property is "_MinRefraction"

    /// Every field as (property name, id), in declaration order.
    static const std::vector<std::pair<std::string, int>>& All();
};

}  // namespace ardenvale
