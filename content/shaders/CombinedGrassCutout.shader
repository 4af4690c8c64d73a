// Combined grass: many grass patches merged into one world-space mesh at scene load. Vertex colour
// tints the grass; the light map "_LightMap" (one per combined mesh, looked up by the second uv
// set, which already holds the light-map coordinates) lights it, "_IllumColor" scales the light.
// Cut out: fragments whose alpha is below "_Cutoff" are discarded; drawn opaque.
// Fog when the scene has fog on.
shader "Hidden/Prismwork/Nature/CombinedGrass (Transparent Cutout)"
tag "RenderType" "TransparentCutout"
tag "Queue" "AlphaTest"
property _MainTex texture white
property _LightMap texture white
property _Cutoff float 0.5
property _IllumColor color 1 1 1 1
keywords _ FOG_ON

pass "ForwardBase"
cull off
zwrite on
blend off
glsl
#ifdef VERTEX
out vec2 uv;
out vec2 lightmapUv;
out vec4 tint;
out float viewDist;
void main() {
    vec4 view = k_MatrixV * (k_ObjectToWorld * vec4(k_Position, 1.0));
    gl_Position = k_MatrixP * view;
    uv = k_TexCoord0;
    lightmapUv = k_TexCoord1;
    tint = k_Color;
    viewDist = -view.z;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in vec2 lightmapUv;
in vec4 tint;
in float viewDist;
uniform sampler2D _MainTex;
uniform sampler2D _LightMap;
uniform float _Cutoff;
uniform vec4 _IllumColor;
out vec4 fragColor;
void main() {
    vec4 albedo = texture(_MainTex, uv) * tint;
    if (albedo.a < _Cutoff) discard;
    vec3 c = albedo.rgb * texture(_LightMap, lightmapUv).rgb * _IllumColor.rgb;
#ifdef FOG_ON
    c = mix(k_FogColor.rgb, c, k_FogFactor(viewDist));
#endif
    fragColor = vec4(c, 1.0);
}
#endif
endglsl
