// Particles, lines and trails: vertex colour times texture times _Color, alpha blended over the
// scene, depth tested but not written, both faces drawn.
shader "Prismwork/Particles/AlphaBlended"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 1 1 1 1
property _MainTex texture white
property _MainTex_ST vector 1 1 0 0
keywords _ FOG_ON

pass "Particles"
cull off
zwrite off
ztest lequal
blend srcalpha oneminussrcalpha
glsl
#ifdef VERTEX
out vec2 uv;
out vec4 color;
out float viewDist;
uniform vec4 _MainTex_ST;
void main() {
    vec4 view = k_MatrixV * (k_ObjectToWorld * vec4(k_Position, 1.0));
    gl_Position = k_MatrixP * view;
    uv = k_TexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
    color = k_Color;
    viewDist = -view.z;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in vec4 color;
in float viewDist;
uniform vec4 _Color;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, uv) * color * _Color;
#ifdef FOG_ON
    c.rgb = mix(k_FogColor.rgb, c.rgb, k_FogFactor(viewDist));
#endif
    fragColor = c;
}
#endif
endglsl
