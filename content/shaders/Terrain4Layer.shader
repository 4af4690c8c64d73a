// Terrain of four texture layers blended by a control texture: _Control (on the first uv set, over
// the whole terrain) gives each layer's weight in r, g, b and a, divided by their sum (no weight at
// all shows the first layer); _Splat0 .. _Splat3 are the layers, each tiled by its _SplatN_ST
// (scale xy, offset zw) on the first uv set. The result, times _Color, is lit by the baked light
// map where the renderer has one (second uv set), otherwise by the main directional light plus
// ambient. Fog when the scene has fog on.
// Quality: under SHADER_QUALITY_LOW or OPTIMIZE_ON the real-time light is computed per vertex and
// interpolated, otherwise per pixel; light-mapped terrain looks the same at every level.
shader "Prismwork/Terrain/Terrain4Layer"
tag "RenderType" "Opaque"
tag "Queue" "Geometry-100"
property _Color color 1 1 1 1
property _Control texture black
property _Splat0 texture white
property _Splat1 texture white
property _Splat2 texture white
property _Splat3 texture white
property _Splat0_ST vector 1 1 0 0
property _Splat1_ST vector 1 1 0 0
property _Splat2_ST vector 1 1 0 0
property _Splat3_ST vector 1 1 0 0
keywords _ LIGHTMAP_ON
keywords _ FOG_ON
keywords _ SHADER_QUALITY_HIGH SHADER_QUALITY_MEDIUM SHADER_QUALITY_LOW
keywords _ OPTIMIZE_ON

pass "ForwardBase"
glsl
#if defined(SHADER_QUALITY_LOW) || defined(OPTIMIZE_ON)
#define PW_VERTEX_LIGHT 1
#endif
#ifdef VERTEX
out vec2 uv;
out vec2 lightmapUv;
out vec3 worldNormal;
out float viewDist;
#ifdef PW_VERTEX_LIGHT
out vec3 vertexLight;
#endif
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
    vec4 view = k_MatrixV * world;
    gl_Position = k_MatrixP * view;
    uv = k_TexCoord0;
    lightmapUv = k_TexCoord1 * k_LightmapST.xy + k_LightmapST.zw;
    worldNormal = k_ObjectToWorldNormal(k_Normal);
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
#ifdef PW_VERTEX_LIGHT
in vec3 vertexLight;
#endif
uniform vec4 _Color;
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
uniform vec4 _Splat0_ST;
uniform vec4 _Splat1_ST;
uniform vec4 _Splat2_ST;
uniform vec4 _Splat3_ST;
out vec4 fragColor;
void main() {
    vec4 w = texture(_Control, uv);
    float total = w.r + w.g + w.b + w.a;
    w = total > 0.001 ? w / total : vec4(1.0, 0.0, 0.0, 0.0);
    vec3 albedo = texture(_Splat0, uv * _Splat0_ST.xy + _Splat0_ST.zw).rgb * w.r +
                  texture(_Splat1, uv * _Splat1_ST.xy + _Splat1_ST.zw).rgb * w.g +
                  texture(_Splat2, uv * _Splat2_ST.xy + _Splat2_ST.zw).rgb * w.b +
                  texture(_Splat3, uv * _Splat3_ST.xy + _Splat3_ST.zw).rgb * w.a;
    albedo *= _Color.rgb;
#ifdef LIGHTMAP_ON
    vec3 light = texture(k_Lightmap, lightmapUv).rgb;
#elif defined(PW_VERTEX_LIGHT)
    vec3 light = vertexLight;
#else
    float ndl = max(dot(normalize(worldNormal), normalize(k_MainLightDir.xyz)), 0.0);
    vec3 light = k_MainLightColor.rgb * ndl + k_AmbientColor.rgb;
#endif
    vec3 c = albedo * light;
#ifdef FOG_ON
    c = mix(k_FogColor.rgb, c, k_FogFactor(viewDist));
#endif
    fragColor = vec4(c, 1.0);
}
#endif
endglsl
