// Lambert lighting from the main directional light plus ambient; baked light maps replace the
// real-time light where a renderer has one; fog when the scene has fog on.
// Under SHADER_QUALITY_LOW or OPTIMIZE_ON the real-time light is computed per vertex and
// interpolated (cheaper; curved surfaces show it), otherwise per pixel.
// UNDERWATER (global, while the camera is under water): the colour is tinted by _UnderWaterCol and
// the caustic pattern _CausticTex (tiled every 1 / _CausticParam.w world units across x and z,
// coloured by _CausticParam.rgb) is added where the sun (_SunDir, _SunColor) falls on the surface.
shader "Prismwork/Diffuse"
tag "RenderType" "Opaque"
tag "Queue" "Geometry"
property _Color color 1 1 1 1
property _MainTex texture white
property _MainTex_ST vector 1 1 0 0
// Render state a script may change (BlendMode, CompareFunction and CullMode numbers): blend one
// zero, depth writes on, depth test lequal, back faces culled.
property _SrcBlend float 1
property _DstBlend float 0
property _ZWrite float 1
property _ZTest float 4
property _Cull float 2
keywords _ LIGHTMAP_ON
keywords _ FOG_ON
keywords _ SHADER_QUALITY_HIGH SHADER_QUALITY_MEDIUM SHADER_QUALITY_LOW
keywords _ OPTIMIZE_ON
keywords _ UNDERWATER

pass "ForwardBase"
cull [_Cull]
zwrite [_ZWrite]
ztest [_ZTest]
blend [_SrcBlend] [_DstBlend]
glsl
#if defined(SHADER_QUALITY_LOW) || defined(OPTIMIZE_ON)
#define PW_VERTEX_LIGHT 1
#endif
#ifdef VERTEX
out vec2 uv;
out vec2 lightmapUv;
out vec3 worldNormal;
out float viewDist;
#ifdef UNDERWATER
out vec3 worldPos;
#endif
#ifdef PW_VERTEX_LIGHT
out vec3 vertexLight;
#endif
uniform vec4 _MainTex_ST;
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
    vec4 view = k_MatrixV * world;
    gl_Position = k_MatrixP * view;
    uv = k_TexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
    lightmapUv = k_TexCoord1 * k_LightmapST.xy + k_LightmapST.zw;
    worldNormal = k_ObjectToWorldNormal(k_Normal);
#ifdef UNDERWATER
    worldPos = world.xyz;
#endif
    viewDist = -view.z;
#ifdef PW_VERTEX_LIGHT
    float ndl = max(dot(normalize(worldNormal), normalize(k_MainLightDir.xyz)), 0.0);
    vertexLight = k_MainLightColor.rgb * ndl + k_AmbientColor.rgb;
#endif
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in vec2 lightmapUv;
in vec3 worldNormal;
in float viewDist;
#ifdef UNDERWATER
in vec3 worldPos;
uniform sampler2D _CausticTex;
uniform vec4 _CausticParam;
uniform vec4 _SunDir;
uniform vec4 _SunColor;
uniform vec4 _UnderWaterCol;
#endif
#ifdef PW_VERTEX_LIGHT
in vec3 vertexLight;
#endif
uniform vec4 _Color;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef LIGHTMAP_ON
    vec3 light = texture(k_Lightmap, lightmapUv).rgb;
#elif defined(PW_VERTEX_LIGHT)
    vec3 light = vertexLight;
#else
    float ndl = max(dot(normalize(worldNormal), normalize(k_MainLightDir.xyz)), 0.0);
    vec3 light = k_MainLightColor.rgb * ndl + k_AmbientColor.rgb;
#endif
    vec3 c = albedo.rgb * light;
#ifdef UNDERWATER
    float sunLight = max(dot(normalize(worldNormal), -normalize(_SunDir.xyz)), 0.0);
    vec3 caustic = texture(_CausticTex, worldPos.xz * _CausticParam.w).rgb * _CausticParam.rgb;
    c = c * _UnderWaterCol.rgb + albedo.rgb * caustic * _SunColor.rgb * sunLight;
#endif
#ifdef FOG_ON
    c = mix(k_FogColor.rgb, c, k_FogFactor(viewDist));
#endif
    fragColor = vec4(c, albedo.a);
}
#endif
endglsl
