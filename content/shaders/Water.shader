// The water surface of Water (and UIWater's mirror). Drawn in the transparent queue, both faces,
// without depth writes.
// _ReflectionTex is the mirror camera's picture of the surface's reflection, looked up at the
// fragment's place on the screen and rippled by _WaveScale (moving with k_Time at _WaveSpeed).
// Without REFRACTIVE: _Color mixed towards the reflection by _ReflectionStrength, alpha blended by
// _Color's alpha.
// REFRACTIVE: opaque; the scene behind, the global screen copy _SceneTex (rippled _Distortion times
// as far), tinted by _Color, with the reflection over it by _ReflectionStrength times a Fresnel term
// (more reflection at grazing angles).
// USE_DEPTH (with REFRACTIVE): the tint grows with the depth of water behind the surface, from none
// at the shore to full at _DepthFade world units, read from the global custom depth texture
// _CustomDepthTex (window depth of the depth casters; where it holds none the water counts as deep).
shader "Hidden/Prismwork/Nature/Water"
tag "RenderType" "Transparent"
tag "Queue" "Transparent"
property _Color color 0.2 0.45 0.55 0.8
property _ReflectionTex texture black
property _ReflectionStrength range 0 1 0.6
property _WaveScale float 0.01
property _WaveSpeed float 1
property _Distortion float 2
property _DepthFade float 4
keywords _ REFRACTIVE
keywords _ USE_DEPTH

pass "Water"
cull off
zwrite off
blend srcalpha oneminussrcalpha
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
uniform sampler2D _ReflectionTex;
uniform float _ReflectionStrength;
uniform float _WaveScale;
uniform float _WaveSpeed;
uniform float _Distortion;
uniform float _DepthFade;
#ifdef REFRACTIVE
uniform sampler2D _SceneTex;
#ifdef USE_DEPTH
uniform sampler2D _CustomDepthTex;
// Distance along the view axis of a window depth (0 near .. 1 far) under the current projection.
float EyeDepth(float windowDepth) {
    float ndc = windowDepth * 2.0 - 1.0;
    return k_MatrixP[3][2] / (ndc + k_MatrixP[2][2]);
}
#endif
#endif
out vec4 fragColor;
void main() {
    vec2 screenUv = clipPos.xy / clipPos.w * 0.5 + 0.5;
    float t = k_Time.y * _WaveSpeed;
    vec2 ripple = vec2(sin(worldPos.x * 1.7 + t) + sin(worldPos.z * 2.3 + t * 0.8),
                       cos(worldPos.z * 1.9 + t * 1.1) + cos(worldPos.x * 2.1 + t * 0.9)) * 0.5 * _WaveScale;
    vec3 reflection = texture(_ReflectionTex, screenUv + ripple).rgb;
#ifdef REFRACTIVE
    vec3 behind = texture(_SceneTex, screenUv + ripple * _Distortion).rgb;
    float tint = 1.0;
#ifdef USE_DEPTH
    float sceneDepth = texture(_CustomDepthTex, screenUv).r;
    float thickness = EyeDepth(sceneDepth) - EyeDepth(gl_FragCoord.z);
    tint = sceneDepth >= 1.0 ? 1.0 : clamp(thickness / max(_DepthFade, 1e-4), 0.0, 1.0);
#endif
    vec3 under = mix(behind, behind * _Color.rgb, tint);
    vec3 view = normalize(k_WorldSpaceCameraPos.xyz - worldPos);
    float fresnel = 0.2 + 0.8 * pow(1.0 - abs(view.y), 4.0);
    fragColor = vec4(mix(under, reflection, _ReflectionStrength * fresnel), 1.0);
#else
    fragColor = vec4(mix(_Color.rgb, reflection, _ReflectionStrength), _Color.a);
#endif
}
#endif
endglsl
