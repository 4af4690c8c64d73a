// A procedural sky for RenderSettings::skybox: a gradient from the horizon colour up to the sky
// colour and down to the ground colour, by the height of the view direction (raised to _Exponent).
// Drawn by cameras that clear with the sky, behind everything (at the far plane).
shader "Prismwork/Skybox/Gradient"
tag "RenderType" "Background"
tag "Queue" "Background"
property _SkyColor color 0.25 0.45 0.85 1
property _HorizonColor color 0.85 0.9 1 1
property _GroundColor color 0.35 0.3 0.25 1
property _Exponent range 0.05 8 1

pass "Sky"
cull off
zwrite off
ztest lequal
glsl
#ifdef VERTEX
noperspective out vec3 direction;
void main() {
    // The full-screen triangle at the far plane; the world point under each corner gives the view
    // direction, which is affine across the far plane.
    gl_Position = vec4(k_Position.xy, 1.0, 1.0);
    vec4 far = inverse(k_MatrixVP) * vec4(k_Position.xy, 1.0, 1.0);
    direction = far.xyz / far.w - k_WorldSpaceCameraPos.xyz;
}
#endif
#ifdef FRAGMENT
noperspective in vec3 direction;
uniform vec4 _SkyColor;
uniform vec4 _HorizonColor;
uniform vec4 _GroundColor;
uniform float _Exponent;
out vec4 fragColor;
void main() {
    float h = normalize(direction).y;
    float t = pow(abs(h), _Exponent);
    fragColor = h >= 0.0 ? mix(_HorizonColor, _SkyColor, t) : mix(_HorizonColor, _GroundColor, t);
}
#endif
endglsl
