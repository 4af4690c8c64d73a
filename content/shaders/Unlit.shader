// Texture times colour, no lighting. Fog when the scene has fog on.
shader "Prismwork/Unlit"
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
keywords _ FOG_ON

pass "Unlit"
cull [_Cull]
zwrite [_ZWrite]
ztest [_ZTest]
blend [_SrcBlend] [_DstBlend]
glsl
#ifdef VERTEX
out vec2 uv;
out float viewDist;
uniform vec4 _MainTex_ST;
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
    vec4 view = k_MatrixV * world;
    gl_Position = k_MatrixP * view;
    uv = k_TexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
    viewDist = -view.z;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in float viewDist;
uniform vec4 _Color;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, uv) * _Color;
#ifdef FOG_ON
    c.rgb = mix(k_FogColor.rgb, c.rgb, k_FogFactor(viewDist));
#endif
    fragColor = c;
}
#endif
endglsl
