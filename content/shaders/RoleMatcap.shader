// Characters lit by a material capture: the _MatCap texture is looked up by the view-space normal
// (x, y mapped to 0..1) and multiplied, doubled, with _MainTex times _Color (a mid-grey capture
// leaves the albedo as it is); plus the rim light of _RimColor / _RimPower (black: none).
// _Mode 0 draws opaque, 1 cut-out (alpha below _Cutoff discarded); other modes draw as _SrcBlend /
// _DstBlend / _ZWrite say, without discard. No scene light is used.
// Quality: under OPTIMIZE_ON the capture coordinates and the rim are computed per vertex; under
// SHADER_QUALITY_LOW the coordinates are per vertex and there is no rim. Otherwise
// (SHADER_QUALITY_HIGH / _MEDIUM, or none) both are per pixel. Fog when the scene has fog on.
shader "Prismwork/Role/Matcap"
tag "RenderType" "Opaque"
tag "Queue" "Geometry"
property _Color color 1 1 1 1
property _MainTex texture white
property _MainTex_ST vector 1 1 0 0
property _MatCap texture gray
property _Mode float 0
property _Cutoff range 0 1 0.5
property _RimColor color 0 0 0 1
property _RimPower range 0.5 8 3
// Render state a script may change (BlendMode and CullMode numbers): opaque defaults.
property _SrcBlend float 1
property _DstBlend float 0
property _ZWrite float 1
property _Cull float 2
// Character effects: under DISSLOVE_ON a fragment is discarded where a fixed noise of uv lies below
// _Disslove (0 whole, 1 gone); under FLASH_ON the colour moves towards _FlashColor by _Flash.
property _Disslove range 0 1 0
property _Flash range 0 1 0
property _FlashColor color 1 1 1 1
keywords _ FOG_ON
keywords _ SHADER_QUALITY_HIGH SHADER_QUALITY_MEDIUM SHADER_QUALITY_LOW
keywords _ OPTIMIZE_ON
keywords _ DISSLOVE_ON
keywords _ FLASH_ON

pass "ForwardBase"
cull [_Cull]
zwrite [_ZWrite]
blend [_SrcBlend] [_DstBlend]
glsl
#if defined(SHADER_QUALITY_LOW) || defined(OPTIMIZE_ON)
#define PW_VERTEX_LIGHT 1
#endif
#ifndef SHADER_QUALITY_LOW
#define PW_RIM 1
#endif
#ifdef VERTEX
out vec2 uv;
out vec3 worldNormal;
out vec3 worldPos;
out float viewDist;
#ifdef PW_VERTEX_LIGHT
out vec2 capUv;
out vec3 vertexRim;
#endif
uniform vec4 _MainTex_ST;
uniform vec4 _RimColor;
uniform float _RimPower;
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
    vec4 view = k_MatrixV * world;
    gl_Position = k_MatrixP * view;
    uv = k_TexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
    worldNormal = k_ObjectToWorldNormal(k_Normal);
    worldPos = world.xyz;
    viewDist = -view.z;
#ifdef PW_VERTEX_LIGHT
    vec3 n = normalize(worldNormal);
    capUv = normalize((k_MatrixV * vec4(n, 0.0)).xyz).xy * 0.5 + 0.5;
#ifdef PW_RIM
    float ndv = max(dot(n, normalize(k_WorldSpaceCameraPos.xyz - world.xyz)), 0.0);
    vertexRim = _RimColor.rgb * pow(clamp(1.0 - ndv, 0.0, 1.0), _RimPower);
#else
    vertexRim = vec3(0.0);
#endif
#endif
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in vec3 worldNormal;
in vec3 worldPos;
in float viewDist;
#ifdef PW_VERTEX_LIGHT
in vec2 capUv;
in vec3 vertexRim;
#endif
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform sampler2D _MatCap;
uniform float _Mode;
uniform float _Cutoff;
uniform vec4 _RimColor;
uniform float _RimPower;
uniform float _Disslove;
uniform float _Flash;
uniform vec4 _FlashColor;
out vec4 fragColor;
void main() {
    vec4 albedo = texture(_MainTex, uv) * _Color;
#ifdef DISSLOVE_ON
    float noise = fract(sin(dot(floor(uv * 64.0), vec2(12.9898, 78.233))) * 43758.5453);
    if (noise < _Disslove) discard;
#endif
    if (_Mode > 0.5 && _Mode < 1.5 && albedo.a < _Cutoff) discard;
#ifdef PW_VERTEX_LIGHT
    vec3 c = albedo.rgb * texture(_MatCap, capUv).rgb * 2.0 + vertexRim;
#else
    vec3 n = normalize(worldNormal);
    vec2 cap = normalize((k_MatrixV * vec4(n, 0.0)).xyz).xy * 0.5 + 0.5;
    vec3 c = albedo.rgb * texture(_MatCap, cap).rgb * 2.0;
    float ndv = max(dot(n, normalize(k_WorldSpaceCameraPos.xyz - worldPos)), 0.0);
    c += _RimColor.rgb * pow(clamp(1.0 - ndv, 0.0, 1.0), _RimPower);
#endif
#ifdef FOG_ON
    c = mix(k_FogColor.rgb, c, k_FogFactor(viewDist));
#endif
#ifdef FLASH_ON
    c = mix(c, _FlashColor.rgb, _Flash);
#endif
    fragColor = vec4(c, albedo.a);
}
#endif
endglsl
