// Weapon trails: the ribbon's texture times its vertex colour times _Color, brightened by
// _Brightness and added over the scene weighted by alpha; depth tested but not written, both faces
// drawn. The texture's u runs from the newest column (0) to the oldest (1).
shader "Prismwork/FX/WeaponTrail"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 1 1 1 1
property _Brightness float 1
property _MainTex texture white
property _MainTex_ST vector 1 1 0 0

pass "Trail"
cull off
zwrite off
ztest lequal
blend srcalpha one
glsl
#ifdef VERTEX
out vec2 uv;
out vec4 color;
uniform vec4 _MainTex_ST;
void main() {
    gl_Position = k_MatrixP * (k_MatrixV * (k_ObjectToWorld * vec4(k_Position, 1.0)));
    uv = k_TexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
    color = k_Color;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in vec4 color;
uniform vec4 _Color;
uniform float _Brightness;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, uv) * color * _Color;
    fragColor = vec4(c.rgb * _Brightness, clamp(c.a, 0.0, 1.0));
}
#endif
endglsl
