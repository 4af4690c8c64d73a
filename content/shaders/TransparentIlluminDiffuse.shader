// The transparent twin of the self-illuminated diffuse scene shader: "Hidden/Prismwork/Transparent/Diffuse"
// plus the albedo again where the alpha of _Illum says the surface glows.
shader "Hidden/Prismwork/Transparent/Illumin-Diffuse"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 1 1 1 1
property _MainTex texture white
property _MainTex_ST vector 1 1 0 0
property _Illum texture white
keywords _ LIGHTMAP_ON
keywords _ FOG_ON
keywords _ SHADER_QUALITY_HIGH SHADER_QUALITY_MEDIUM SHADER_QUALITY_LOW
keywords _ OPTIMIZE_ON

pass "ForwardBase"
zwrite off
blend srcalpha oneminussrcalpha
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
uniform vec4 _MainTex_ST;
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
    vec4 view = k_MatrixV * world;
    gl_Position = k_MatrixP * view;
    uv = k_TexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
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
uniform sampler2D _MainTex;
uniform sampler2D _Illum;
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
    vec3 c = albedo.rgb * light + albedo.rgb * texture(_Illum, uv).a;
#ifdef FOG_ON
    c = mix(k_FogColor.rgb, c, k_FogFactor(viewDist));
#endif
    fragColor = vec4(c, albedo.a);
}
#endif
endglsl
