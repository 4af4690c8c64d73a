// Interface graphics coloured by a two-colour gradient across the graphic: uv1 (written by the
// Gradient effect: (0, 0) at the mesh's lower-left, (1, 1) at its upper-right) picks the mix of
// _ColorFrom and _ColorTo, along x when _Direction is 0 and along y (bottom to top) when it is 1.
// The result multiplies vertex colour, texture and _Color, alpha blended, like Prismwork/UI/Default.
// The canvas must pass uv1 (the Gradient effect asks for it).
shader "Prismwork/UI/Gradient"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 1 1 1 1
property _MainTex texture white
property _ColorFrom color 1 1 1 1
property _ColorTo color 1 1 1 1
property _Direction float 1

pass "UI"
cull off
zwrite off
ztest always
blend srcalpha oneminussrcalpha
glsl
#ifdef VERTEX
out vec2 uv;
out vec2 place;
out vec4 color;
void main() {
    gl_Position = k_ObjectToClip(k_Position);
    uv = k_TexCoord0;
    place = k_TexCoord1;
    color = k_Color;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in vec2 place;
in vec4 color;
uniform vec4 _Color;
uniform vec4 _ColorFrom;
uniform vec4 _ColorTo;
uniform float _Direction;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    float t = clamp(_Direction > 0.5 ? place.y : place.x, 0.0, 1.0);
    fragColor = texture(_MainTex, uv) * color * _Color * mix(_ColorFrom, _ColorTo, t);
}
#endif
endglsl
