// The refracting variant of "Prismwork/FX/Refract": the global screen copy _SceneTex (what was drawn
// before the transparent geometry) looked up at the fragment's place on the screen, shifted by a
// ripple of _Distortion (screen fractions, moving with k_Time), times _Color's colour; opaque.
shader "Hidden/Prismwork/FX/Refract"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 0.8 0.9 1 0.3
property _Distortion float 0.01

pass "Refract"
cull off
zwrite off
glsl
#ifdef VERTEX
out vec4 clipPos;
out vec3 worldPos;
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
    worldPos = world.xyz;
    clipPos = k_MatrixVP * world;
    gl_Position = clipPos;
}
#endif
#ifdef FRAGMENT
in vec4 clipPos;
in vec3 worldPos;
uniform vec4 _Color;
uniform float _Distortion;
uniform sampler2D _SceneTex;
out vec4 fragColor;
void main() {
    vec2 screenUv = clipPos.xy / clipPos.w * 0.5 + 0.5;
    vec2 ripple = vec2(sin(worldPos.x * 3.0 + k_Time.y), cos(worldPos.z * 3.0 + k_Time.y)) * _Distortion;
    fragColor = vec4(texture(_SceneTex, screenUv + ripple).rgb * _Color.rgb, 1.0);
}
#endif
endglsl
