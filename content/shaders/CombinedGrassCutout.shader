// Combined grass: many grass patches merged into one world-space mesh at scene load. Vertex colour
// tints the grass; the light map "_LightMap" (one per combined mesh, looked up by the second uv
// set, which already holds the light-map coordinates) lights it, "_IllumColor" scales the light.
// Cut out: fragments whose alpha is below "_Cutoff" are discarded; drawn opaque.
// Fog when the scene has fog on. GRASS_WIND sways the blades along "_Wind".xyz by "_Wind".w,
// DISPLACEMENT pushes them by "_DisplaceTex" (the displacement camera's image, placed by
// "_DisplaceParam"), both growing with the first uv set's v (0 at the root, 1 at the tip);
// GRASSCUTTER removes the grass where "_GrassCutterTex" (placed by "_GrassCutterParam") is cut.
shader "Hidden/Prismwork/Nature/CombinedGrass (Transparent Cutout)"
tag "RenderType" "TransparentCutout"
tag "Queue" "AlphaTest"
property _MainTex texture white
property _LightMap texture white
property _Cutoff float 0.5
property _IllumColor color 1 1 1 1
keywords _ FOG_ON
keywords _ GRASS_WIND
keywords _ DISPLACEMENT
keywords _ GRASSCUTTER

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
out vec3 worldPos;
#ifdef GRASS_WIND
uniform vec4 _Wind;
#endif
#ifdef DISPLACEMENT
uniform sampler2D _DisplaceTex;
uniform vec4 _DisplaceParam;
#endif
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
#ifdef GRASS_WIND
    world.xyz += _Wind.xyz * (_Wind.w * k_TexCoord0.y);
#endif
#ifdef DISPLACEMENT
    vec2 displaceUv = (world.xz - _DisplaceParam.xz) / (2.0 * max(_DisplaceParam.w, 1e-4)) + 0.5;
    if (all(greaterThanEqual(displaceUv, vec2(0.0))) && all(lessThanEqual(displaceUv, vec2(1.0))))
        world.xz += textureLod(_DisplaceTex, displaceUv, 0.0).rg * k_TexCoord0.y;
#endif
    worldPos = world.xyz;
    vec4 view = k_MatrixV * world;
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
in vec3 worldPos;
#ifdef GRASSCUTTER
uniform sampler2D _GrassCutterTex;
uniform vec4 _GrassCutterParam;
#endif
uniform sampler2D _MainTex;
uniform sampler2D _LightMap;
uniform float _Cutoff;
uniform vec4 _IllumColor;
out vec4 fragColor;
void main() {
    vec4 albedo = texture(_MainTex, uv) * tint;
    if (albedo.a < _Cutoff) discard;
#ifdef GRASSCUTTER
    vec2 cutUv = (worldPos.xz - _GrassCutterParam.xz) / (2.0 * max(_GrassCutterParam.w, 1e-4)) + 0.5;
    if (all(greaterThanEqual(cutUv, vec2(0.0))) && all(lessThanEqual(cutUv, vec2(1.0))) &&
        texture(_GrassCutterTex, cutUv).r > 0.5)
        discard;
#endif
    vec3 c = albedo.rgb * texture(_LightMap, lightmapUv).rgb * _IllumColor.rgb;
#ifdef FOG_ON
    c = mix(k_FogColor.rgb, c, k_FogFactor(viewDist));
#endif
    fragColor = vec4(c, 1.0);
}
#endif
endglsl
