// Interface graphics, text included: vertex colour times texture times _Color, alpha blended,
// drawn in canvas order without depth. GRAY_ON shows the result in grey-scale.
shader "Prismwork/UI/Default"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 1 1 1 1
property _MainTex texture white
keywords _ GRAY_ON

pass "UI"
cull off
zwrite off
ztest always
blend srcalpha oneminussrcalpha
glsl
#ifdef VERTEX
out vec2 uv;
out vec4 color;
void main() {
    gl_Position = k_ObjectToClip(k_Position);
    uv = k_TexCoord0;
    color = k_Color;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
in vec4 color;
uniform vec4 _Color;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, uv) * color * _Color;
#ifdef GRAY_ON
    c.rgb = vec3(dot(c.rgb, vec3(0.299, 0.587, 0.114)));
#endif
    fragColor = c;
}
#endif
endglsl
