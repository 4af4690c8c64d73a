// Screen transitions: a photograph of an earlier image drawn over the whole target, rippled by a
// ring that travels out from the centre, and blended by _Alpha. The ring sits at distance _Radius
// from the centre (0 the centre, 1 the corners; round whatever the photograph's shape) and is
// _Width wide; inside it the photograph is pushed outwards by up to _Strength times its height.
// Drawn with the full-screen triangle.
shader "Hidden/Prismwork/FX/Distort/SceneDistort"
tag "RenderType" "Transparent"
tag "Queue" "Overlay"
property _DistortTex texture black
property _Alpha float 1
property _Strength float 0
property _Radius float 0
property _Width float 0.1

pass "Distort"
cull off
zwrite off
ztest always
blend srcalpha oneminussrcalpha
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
uniform sampler2D _DistortTex;
uniform float _Alpha;
uniform float _Strength;
uniform float _Radius;
uniform float _Width;
out vec4 fragColor;
void main() {
    // Distances in a space where the photograph's pixels are square, so that the ring is round.
    vec2 size = vec2(textureSize(_DistortTex, 0));
    vec2 aspect = vec2(size.x / max(size.y, 1.0), 1.0);
    vec2 p = (uv - vec2(0.5)) * aspect;
    float d = length(p) / length(0.5 * aspect);
    float ring = _Width > 0.0 ? 1.0 - smoothstep(0.0, _Width, abs(d - _Radius)) : 0.0;
    vec2 dir = d > 0.0 ? normalize(p) : vec2(0.0);
    vec2 at = clamp(uv - dir * (_Strength * ring) / aspect, vec2(0.0), vec2(1.0));
    fragColor = vec4(texture(_DistortTex, at).rgb, clamp(_Alpha, 0.0, 1.0));
}
#endif
endglsl
