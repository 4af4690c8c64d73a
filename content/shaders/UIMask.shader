// Interface graphics masked by a texture laid over each graphic through uv1 (written by the
// GradientMask effect per quad, or by MaskImage over the sprite): the alpha is multiplied by the
// mask's alpha at uv1. Otherwise like Prismwork/UI/Default. The canvas must pass uv1.
shader "Prismwork/UI/Mask"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 1 1 1 1
property _MainTex texture white
property _MaskTex texture white

pass "UI"
cull off
zwrite off
ztest always
blend srcalpha oneminussrcalpha
glsl
#ifdef VERTEX
out vec2 uv;
out vec2 maskUv;
out vec4 color;
void main() {
    gl_Position = k_ObjectToClip(k_Position);
    uv = k_TexCoord0;
    maskUv = k_TexCoord1;
    color = k_Color;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in vec2 maskUv;
in vec4 color;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform sampler2D _MaskTex;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, uv) * color * _Color;
    c.a *= texture(_MaskTex, maskUv).a;
    fragColor = c;
}
#endif
endglsl
