// Darkens a shadow receiver where the current frame's shadow map has a caster between it and the
// light. Drawn a second time over the receiver after the opaque geometry, multiplying what is
// there by 1 where lit and by the shadow colour where shadowed.
//   _ShadowTex     the map: depth sampled with comparison (no keyword), a plain depth texture
//                  (SHADOW_DEPTH_TEXTURE) or depth packed into a colour texture
//                  (SHADOW_COLOR_TEXTURE: red carries the depth as 0 .. 1)
//   _ShadowMatrix  world to map texture space (x, y in 0 .. 1, depth in 0 .. 1 after the divide)
//   _ShadowParam   rgb: shadow colour; w: distance from the camera beyond which nothing is darkened
// The three are global values (no material property hides them). Points outside the map are lit. Shadows fade out over the last tenth of the shadow distance.
shader "Hidden/Prismwork/Shadow"
keywords _ SHADOW_DEPTH_TEXTURE SHADOW_COLOR_TEXTURE

pass "Shadow"
cull back
zwrite off
ztest lequal
blend dstcolor zero
glsl
#ifdef VERTEX
uniform mat4 _ShadowMatrix;
out vec4 shadowPos;
out float viewDist;
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
    vec4 view = k_MatrixV * world;
    gl_Position = k_MatrixP * view;
    shadowPos = _ShadowMatrix * world;
    viewDist = -view.z;
}
#endif
#ifdef FRAGMENT
in vec4 shadowPos;
in float viewDist;
uniform vec4 _ShadowParam;
#if defined(SHADOW_DEPTH_TEXTURE) || defined(SHADOW_COLOR_TEXTURE)
uniform sampler2D _ShadowTex;
#else
uniform sampler2DShadow _ShadowTex;
#endif
out vec4 fragColor;
void main() {
    float shadow = 0.0;
    if (shadowPos.w > 0.0) {
        vec3 p = shadowPos.xyz / shadowPos.w;
        if (all(greaterThanEqual(p, vec3(0.0))) && all(lessThanEqual(p, vec3(1.0)))) {
#if defined(SHADOW_DEPTH_TEXTURE) || defined(SHADOW_COLOR_TEXTURE)
            shadow = p.z > texture(_ShadowTex, p.xy).r ? 1.0 : 0.0;
#else
            shadow = 1.0 - texture(_ShadowTex, p);
#endif
        }
    }
    float far = _ShadowParam.w;
    shadow *= 1.0 - smoothstep(far * 0.9, far, viewDist);
    fragColor = vec4(mix(vec3(1.0), _ShadowParam.rgb, shadow), 1.0);
}
#endif
endglsl
