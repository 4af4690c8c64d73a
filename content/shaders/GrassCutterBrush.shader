// What cutting things draw into the grass cutter's target: _Cut (default 1: cut) in red wherever
// they cover the grass, kept by the following renders of the cutter.
shader "Prismwork/Nature/Grass Cutter Brush"
tag "RenderType" "Opaque"
tag "Queue" "Geometry"
property _Cut float 1

pass "Cut"
cull off
zwrite off
blend off
glsl
#ifdef VERTEX
void main() { gl_Position = k_ObjectToClip(k_Position); }
#endif
#ifdef FRAGMENT
uniform float _Cut;
out vec4 fragColor;
void main() { fragColor = vec4(_Cut, _Cut, _Cut, 1.0); }
#endif
endglsl
