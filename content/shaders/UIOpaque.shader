// An interface element that shows a texture as it is, without blending: the picture a camera drew
// for the element (a character viewer). Vertex colour tints it; GRAY_ON shows it in grey-scale.
shader "Prismwork/UI/Opaque"
tag "RenderType" "Opaque"
tag "Queue" "Transparent"
property _Color color 1 1 1 1
property _MainTex texture white
keywords _ GRAY_ON

pass "UI"
cull off
zwrite off
ztest always
blend off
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
    vec3 c = texture(_MainTex, uv).rgb * color.rgb * _Color.rgb;
#ifdef GRAY_ON
    c = vec3(dot(c, vec3(0.299, 0.587, 0.114)));
#endif
    fragColor = vec4(c, 1.0);
}
#endif
endglsl
