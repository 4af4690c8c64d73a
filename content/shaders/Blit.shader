// Plain copy of _MainTex over the whole target (the full-screen triangle).
shader "Hidden/Kestrel/Blit"
tag "RenderType" "Opaque"
property _MainTex texture white

pass "Copy"
cull off
zwrite off
ztest always
glsl
#ifdef VERTEX
out vec2 uv;
void main() {
    gl_Position = vec4(k_Position.xy, 0.0, 1.0);
    uv = k_Position.xy * 0.5 + 0.5;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv); }
#endif
endglsl
