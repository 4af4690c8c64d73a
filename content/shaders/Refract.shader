// A refracting surface (RefractWater) as authored: _Color over what lies behind, alpha blended.
// RefractWater switches it to "Hidden/Prismwork/FX/Refract" below.
shader "Prismwork/FX/Refract"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 0.8 0.9 1 0.3

pass "Refract"
cull off
zwrite off
blend srcalpha oneminussrcalpha
glsl
#ifdef VERTEX
void main() { gl_Position = k_ObjectToClip(k_Position); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
endglsl
