// An interface image drawn by hand into a camera's picture: the sprite's texture _MainTex tinted by
// _Color, alpha blended, without depth test or depth writes (what the camera draws afterwards
// covers it).
shader "Hidden/Prismwork/UI/Image"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 1 1 1 1
property _MainTex texture white

pass "Image"
cull off
zwrite off
ztest always
blend srcalpha oneminussrcalpha
glsl
#ifdef VERTEX
out vec2 uv;
void main() {
    gl_Position = k_ObjectToClip(k_Position);
    uv = k_TexCoord0;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
uniform vec4 _Color;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv) * _Color; }
#endif
endglsl
