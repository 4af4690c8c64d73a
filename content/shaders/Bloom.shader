// The bloom pyramid of the post-processing. Pass 0 thresholds (soft knee: "_Threshold" is
// (t, t - k, 2k, 0.25 / k)) and halves; pass 1 halves (a 4-tap box); pass 2 adds a tent-filtered
// up-sample of _MainTex (spread "_SampleScale") to "_BaseTex"; pass 3 copies. Pass 4 composites an
// interface image: _MainTex plus "_BloomTex" times "_BloomParam".x (tent spread "_BloomParam".y)
// under BLOOM_ON, tone-mapped under TONEMAP_ON; alpha is kept.
shader "Hidden/Prismwork/Image Effects/Bloom"
tag "RenderType" "Opaque"
property _MainTex texture white
property _BaseTex texture black
property _BloomTex texture black
property _SampleScale float 1
property _Threshold vector 1 0.5 1 0.5
property _BloomParam vector 0 1 0 0
keywords _ TONEMAP_ON
keywords _ BLOOM_ON

pass "Prefilter"
cull off
zwrite off
ztest always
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
uniform sampler2D _MainTex;
uniform vec4 _Threshold;
out vec4 fragColor;
vec3 Box(vec2 at) {
    vec4 d = vec4(-1.0, -1.0, 1.0, 1.0) * (1.0 / vec2(textureSize(_MainTex, 0))).xyxy;
    vec3 s = texture(_MainTex, at + d.xy).rgb + texture(_MainTex, at + d.zy).rgb +
             texture(_MainTex, at + d.xw).rgb + texture(_MainTex, at + d.zw).rgb;
    return s * 0.25;
}
void main() {
    vec3 c = min(max(Box(uv), vec3(0.0)), vec3(65000.0));
    float br = max(c.r, max(c.g, c.b));
    float rq = clamp(br - _Threshold.y, 0.0, _Threshold.z);
    rq = _Threshold.w * rq * rq;
    c *= max(rq, br - _Threshold.x) / max(br, 0.00001);
    fragColor = vec4(c, 1.0);
}
#endif
endglsl

pass "Downsample"
cull off
zwrite off
ztest always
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
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
    vec4 d = vec4(-1.0, -1.0, 1.0, 1.0) * (1.0 / vec2(textureSize(_MainTex, 0))).xyxy;
    vec3 s = texture(_MainTex, uv + d.xy).rgb + texture(_MainTex, uv + d.zy).rgb +
             texture(_MainTex, uv + d.xw).rgb + texture(_MainTex, uv + d.zw).rgb;
    fragColor = vec4(s * 0.25, 1.0);
}
#endif
endglsl

pass "Upsample"
cull off
zwrite off
ztest always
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
uniform sampler2D _MainTex;
uniform sampler2D _BaseTex;
uniform float _SampleScale;
out vec4 fragColor;
void main() {
    vec4 d = vec4(1.0, 1.0, -1.0, 0.0) * (1.0 / vec2(textureSize(_MainTex, 0))).xyxy * _SampleScale;
    vec3 s = texture(_MainTex, uv - d.xy).rgb;
    s += texture(_MainTex, uv - d.wy).rgb * 2.0;
    s += texture(_MainTex, uv - d.zy).rgb;
    s += texture(_MainTex, uv + d.zw).rgb * 2.0;
    s += texture(_MainTex, uv).rgb * 4.0;
    s += texture(_MainTex, uv + d.xw).rgb * 2.0;
    s += texture(_MainTex, uv + d.zy).rgb;
    s += texture(_MainTex, uv + d.wy).rgb * 2.0;
    s += texture(_MainTex, uv + d.xy).rgb;
    fragColor = vec4(texture(_BaseTex, uv).rgb + s * (1.0 / 16.0), 1.0);
}
#endif
endglsl

pass "Copy"
cull off
zwrite off
ztest always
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
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv); }
#endif
endglsl

pass "InterfaceComposite"
cull off
zwrite off
ztest always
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
uniform sampler2D _MainTex;
uniform sampler2D _BloomTex;
uniform vec4 _BloomParam;
out vec4 fragColor;
vec3 TentSample(sampler2D tex, vec2 at, float scale) {
    vec4 d = vec4(1.0, 1.0, -1.0, 0.0) * (1.0 / vec2(textureSize(tex, 0))).xyxy * scale;
    vec3 s = texture(tex, at - d.xy).rgb;
    s += texture(tex, at - d.wy).rgb * 2.0;
    s += texture(tex, at - d.zy).rgb;
    s += texture(tex, at + d.zw).rgb * 2.0;
    s += texture(tex, at).rgb * 4.0;
    s += texture(tex, at + d.xw).rgb * 2.0;
    s += texture(tex, at + d.zy).rgb;
    s += texture(tex, at + d.wy).rgb * 2.0;
    s += texture(tex, at + d.xy).rgb;
    return s * (1.0 / 16.0);
}
void main() {
    vec4 col = texture(_MainTex, uv);
#ifdef BLOOM_ON
    col.rgb += TentSample(_BloomTex, uv, _BloomParam.y) * _BloomParam.x;
#endif
#ifdef TONEMAP_ON
    vec3 x = max(col.rgb, vec3(0.0));
    col.rgb = clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
#endif
    fragColor = col;
}
#endif
endglsl
