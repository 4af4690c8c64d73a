// What moving things draw into the displacement camera's target: the push they give the grass.
// Red and green hold the fragment's offset from the object's centre in world x and z, in units of
// the object's radius (half its x scale), times _Strength: zero at the centre, growing outwards.
shader "Prismwork/Nature/Displacement Brush"
tag "RenderType" "Opaque"
tag "Queue" "Geometry"
property _Strength float 1

pass "Displace"
cull off
zwrite off
blend off
glsl
#ifdef VERTEX
out vec2 push;
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
    vec3 centre = k_ObjectToWorld[3].xyz;
    float radius = max(length(k_ObjectToWorld[0].xyz) * 0.5, 1e-4);
    push = (world.xz - centre.xz) / radius;
    gl_Position = k_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
in vec2 push;
uniform float _Strength;
out vec4 fragColor;
void main() { fragColor = vec4(push * _Strength, 0.0, 1.0); }
#endif
endglsl
