// Depth of what it draws. Pass 0 is for immediate draws (the custom depth texture); the passes
// tagged "RenderType" draw scene objects' depth when this shader replaces theirs by that tag (shadow
// casters): "Opaque" as they are, "TransparentCutout" without the texels whose _MainTex alpha is
// below _Cutoff. Every pass also writes the window depth (0 near .. 1 far) to all colour channels,
// for targets that keep depth in colour.
shader "Hidden/Prismwork/Render Depth"
property _MainTex texture white
property _MainTex_ST vector 1 1 0 0
property _Cutoff range 0 1 0.5

pass "Depth"
cull back
zwrite on
ztest lequal
glsl
#ifdef VERTEX
void main() { gl_Position = k_ObjectToClip(k_Position); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(gl_FragCoord.z); }
#endif
endglsl

pass "Opaque"
tag "RenderType" "Opaque"
cull back
zwrite on
ztest lequal
glsl
#ifdef VERTEX
void main() { gl_Position = k_ObjectToClip(k_Position); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(gl_FragCoord.z); }
#endif
endglsl

pass "TransparentCutout"
tag "RenderType" "TransparentCutout"
cull off
zwrite on
ztest lequal
glsl
#ifdef VERTEX
out vec2 uv;
uniform vec4 _MainTex_ST;
void main() {
    gl_Position = k_ObjectToClip(k_Position);
    uv = k_TexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
uniform sampler2D _MainTex;
uniform float _Cutoff;
out vec4 fragColor;
void main() {
    if (texture(_MainTex, uv).a < _Cutoff) discard;
    fragColor = vec4(gl_FragCoord.z);
}
#endif
endglsl
