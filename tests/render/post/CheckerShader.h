#pragma once
// A test shader of red and black squares of 8 pixels: any blur or displacement of the image shows
// wherever it smears or moves their edges.

namespace post_test {

inline const char* kCheckerShader = R"(shader "Test/Checker"
pass
cull off
glsl
#ifdef VERTEX
void main() { gl_Position = k_ObjectToClip(k_Position); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() {
    ivec2 cell = ivec2(gl_FragCoord.xy) / 8;
    fragColor = (cell.x + cell.y) % 2 == 0 ? vec4(1, 0, 0, 1) : vec4(0, 0, 0, 1);
}
#endif
endglsl
)";

}  // namespace post_test
