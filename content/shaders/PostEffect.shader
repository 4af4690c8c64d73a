// The camera's post-processing. Pass 0 composites the frame: radial blur, bloom ("_BloomTex" from
// the bloom pyramid times "_BloomParam".x, tent-filtered by "_BloomParam".y), sun shafts
// ("_ColorBuffer" times "_SunColor", screen-blended or added), tone mapping, the 2D colour lookup
// "_LutTex", saturation and vignetting, each only under its keyword. Passes 1 and 2 prepare the
// sun shafts: 1 blurs towards the sun ("_SunPosition".xy, steps "_BlurRadius4".xy), 2 takes from
// the camera image what shows the sky ("_Skybox") around the sun (radius "_SunPosition".w).
//
// "_LutTex" is a strip of N slices of N x N texels (N^2 wide, N high): slice b = x / N holds blue
// b / (N - 1), red grows to the right within a slice and green upwards, so the identity strip maps
// every colour to itself. Inputs are clamped to 0 .. 1 before the lookup.
shader "Hidden/Prismwork/Image Effects/PostEffect"
tag "RenderType" "Opaque"
property _MainTex texture white
property _BloomTex texture black
property _LutTex texture white
property _ColorBuffer texture black
property _Skybox texture black
property _BloomParam vector 0 1 0 0
property _RadialBlurParam vector 0.5 5 0 0
property _SunColor color 1 1 1 1
property _SunPosition vector 0.5 0.5 1 0.75
property _BlurRadius4 vector 0.003 0.003 0 0
property _VignettingIntensity float 0.5
property _Saturation float 1
keywords _ TONEMAP_ON
keywords _ BLOOM_ON
keywords _ RB_ON
keywords _ LUT_ON
keywords _ VIGN_ON
keywords _ SAT_ON
keywords _ SS_SCREEN SS_ADD

pass "Composite"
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
uniform sampler2D _LutTex;
uniform sampler2D _ColorBuffer;
uniform vec4 _BloomParam;
uniform vec4 _RadialBlurParam;
uniform vec4 _SunColor;
uniform float _VignettingIntensity;
uniform float _Saturation;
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

// A fitted filmic curve: linear near black, shoulder towards 1, never above it.
vec3 Tonemap(vec3 x) {
    x = max(x, vec3(0.0));
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

vec3 Lut2D(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    vec2 size = vec2(textureSize(_LutTex, 0));
    float n = size.y;
    float b = c.b * (n - 1.0);
    float b0 = floor(b);
    float b1 = min(b0 + 1.0, n - 1.0);
    float x = (c.r * (n - 1.0) + 0.5) / size.x;
    float y = (c.g * (n - 1.0) + 0.5) / n;
    vec3 s0 = texture(_LutTex, vec2(x + b0 * n / size.x, y)).rgb;
    vec3 s1 = texture(_LutTex, vec2(x + b1 * n / size.x, y)).rgb;
    return mix(s0, s1, b - b0);
}

void main() {
#ifdef RB_ON
    vec2 dir = vec2(0.5) - uv;
    float amount = _RadialBlurParam.x * clamp(length(dir) * _RadialBlurParam.y, 0.0, 1.0) * 0.2;
    vec4 col = vec4(0.0);
    for (int i = 0; i < 8; ++i)
        col += texture(_MainTex, uv + dir * amount * (float(i) / 7.0));
    col *= 0.125;
#else
    vec4 col = texture(_MainTex, uv);
#endif
#ifdef BLOOM_ON
    col.rgb += TentSample(_BloomTex, uv, _BloomParam.y) * _BloomParam.x;
#endif
#if defined(SS_SCREEN)
    vec3 shafts = clamp(texture(_ColorBuffer, uv).rgb * _SunColor.rgb, 0.0, 1.0);
    col.rgb = vec3(1.0) - (vec3(1.0) - col.rgb) * (vec3(1.0) - shafts);
#elif defined(SS_ADD)
    col.rgb += texture(_ColorBuffer, uv).rgb * _SunColor.rgb;
#endif
#ifdef TONEMAP_ON
    col.rgb = Tonemap(col.rgb);
#endif
#ifdef LUT_ON
    col.rgb = Lut2D(col.rgb);
#endif
#ifdef SAT_ON
    float luma = dot(col.rgb, vec3(0.2126, 0.7152, 0.0722));
    col.rgb = max(mix(vec3(luma), col.rgb, _Saturation), vec3(0.0));
#endif
#ifdef VIGN_ON
    vec2 d = uv - vec2(0.5);
    col.rgb *= clamp(1.0 - dot(d, d) * _VignettingIntensity * 2.0, 0.0, 1.0);
#endif
    fragColor = col;
}
#endif
endglsl

pass "SunShaftsBlur"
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
uniform vec4 _SunPosition;
uniform vec4 _BlurRadius4;
out vec4 fragColor;
void main() {
    vec2 towardsSun = (_SunPosition.xy - uv) * _BlurRadius4.xy;
    vec2 at = uv;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 6; ++i) {
        sum += texture(_MainTex, at);
        at += towardsSun;
    }
    fragColor = sum / 6.0;
}
#endif
endglsl

pass "SunShaftsMask"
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
uniform sampler2D _Skybox;
uniform vec4 _SunPosition;
out vec4 fragColor;
void main() {
    vec3 image = texture(_MainTex, uv).rgb;
    vec3 sky = texture(_Skybox, uv).rgb;
    float showsSky = 1.0 - clamp(length(image - sky) * 4.0, 0.0, 1.0);
    float radius = max(_SunPosition.w, 0.0001);
    float nearSun = clamp(1.0 - length(uv - _SunPosition.xy) / radius, 0.0, 1.0);
    fragColor = vec4(image * showsSky * nearSun, 1.0);
}
#endif
endglsl
