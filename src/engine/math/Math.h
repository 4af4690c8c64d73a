/*
 * Defines small value types with public fields that are passed and copied freely, with the short
 * operations inline and the longer quaternion and matrix work declared for Math.cpp. The scalar
 * helpers in Mathf sit underneath: interpolation, angles and tolerances are built on them. Vector3
 * carries most of the rest, from quaternion axes to Bounds and Ray. Equality is exact per
 * component throughout, so computed values are better compared with a tolerance.
 */
#pragma once
// Value types of the engine: vectors, quaternions, matrices, colours, rectangles.
// Conventions: left-handed world (x right, y up, z forward), column vectors, matrices stored
// column-major; Euler angles in degrees applied in Z, X, Y order (roll, pitch, yaw).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace kestrel {

struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI / 180.0f;
    static constexpr float Rad2Deg = 180.0f / PI;
    static constexpr float Epsilon = 1e-6f;
    // A NaN passes through unchanged, because both comparisons with it are false. If lo exceeds
    // hi, the result is hi.
    static float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
    static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
    // The clamp stops the result from running past either end; LerpUnclamped extrapolates instead.
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    // Also works for a falling range: from 10 to 0, the value 2 gives -8 / -10 = 0.8. The equality
    // test avoids dividing by zero.
    static float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
    static bool Approximately(float a, float b) {
        // The tolerance grows with the larger magnitude but never drops below 0.000008, so values
        // near zero can still match. Around 1000 it is about 0.001.
        return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f * 8);
    }
    static float Repeat(float t, float length) {
        // floor rounds towards minus infinity, so negative input wraps upwards: -30 with length
        // 360 gives 330. The clamp absorbs rounding error at the ends. The length must be
        // positive.
        return Clamp(t - std::floor(t / length) * length, 0.0f, length);
    }
    static float DeltaAngle(float current, float target) {
        // Gives the shortest signed turn, in (-180, 180]: from 350 to 10 the difference -340 wraps
        // to 20, while from 10 to 350 it wraps to 340 and becomes -20.
        float d = Repeat(target - current, 360.0f);
        return d > 180.0f ? d - 360.0f : d;
    }
    static float SmoothStep(float from, float to, float t) {
        t = Clamp01(t);
        // Has zero slope at t = 0 and t = 1, so motion starts and stops gently. Here t is the
        // fraction between from and to, not a value to be located between two edges.
        t = -2.0f * t * t * t + 3.0f * t * t;
        return to * t + from * (1.0f - t);
    }
};

// A pair of floats used as a point, an offset or a size; Rect returns its centre and size in this
// form.
struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    Vector2 operator-() const { return {-x, -y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(Vector2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    bool operator==(const Vector2& o) const = default;
    // There is no range check: index 0 is x and every other index is y.
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }
    float magnitude() const { return std::sqrt(x * x + y * y); }
    float sqrMagnitude() const { return x * x + y * y; }
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        t = Mathf::Clamp01(t);
        return a + (b - a) * t;
    }
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
};
inline Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

// Used for points, directions and scales alike; the caller decides which, for instance by choosing
// between MultiplyPoint and MultiplyVector.
struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    // Leaving out z places the vector in the z = 0 plane.
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }
    Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(Vector3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const Vector3& o) const = default;
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 normalized() const {
        float m = magnitude();
        // Vectors of length 1e-5 or less become exactly zero instead of dividing by a tiny number.
        // AngleAxis and LookRotation rely on this when they test the result against zero.
        return m > 1e-5f ? *this / m : zero();
    }
    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The result is perpendicular to both inputs and its length is the area they span, so parallel
    // inputs give zero. Swapping the arguments flips the sign.
    static Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) {
        t = Mathf::Clamp01(t);
        return a + (b - a) * t;
    }
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    // Works per component, so the result may equal neither input; Bounds uses Min and Max to find
    // box corners.
    static Vector3 Min(Vector3 a, Vector3 b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    }
    static float Angle(Vector3 a, Vector3 b) {
        float d = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
        // A vector with no length has no direction, so the angle is reported as 0 rather than NaN.
        if (d < 1e-15f) return 0.0f;
        // Rounding can take the cosine just past 1 for parallel vectors, where acos would fail.
        return std::acos(Mathf::Clamp(Dot(a, b) / d, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
};
inline Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

// Homogeneous coordinates for the 4x4 matrices, also used for matrix rows and columns and as a
// plain four-float form of Color.
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Use w = 1 for a point, so that the matrix translation applies, and w = 0 for a direction, so
    // that it does not.
    constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    bool operator==(const Vector4& o) const = default;
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    Vector3 xyz() const { return {x, y, z}; }
    static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
};

// A rotation, meaningful at unit length; the default value is the identity. Products of many
// rotations drift from unit length through rounding, which normalized() corrects.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    // Compares components, so q and -q differ here although they rotate alike; Angle reports 0 for
    // that pair.
    bool operator==(const Quaternion& o) const = default;
    // The combined rotation applies r first and then this one. The order matters, as rotations
    // about different axes do not commute.
    Quaternion operator*(const Quaternion& r) const {
        return {w * r.x + x * r.w + y * r.z - z * r.y, w * r.y + y * r.w + z * r.x - x * r.z,
                w * r.z + z * r.w + x * r.y - y * r.x, w * r.w - x * r.x - y * r.y - z * r.z};
    }
    Vector3 operator*(Vector3 v) const;
    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static Quaternion Inverse(Quaternion q) {
        // Dividing the conjugate by the squared length gives a true inverse for non-unit
        // quaternions too; at unit length the division changes nothing.
        float n = Dot(q, q);
        if (n <= 0) return identity();
        return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
    }
    Quaternion normalized() const {
        float m = std::sqrt(Dot(*this, *this));
        // A quaternion too short to carry a direction becomes the identity, not zero, so the
        // result can still be used as a rotation.
        return m < Mathf::Epsilon ? identity() : Quaternion{x / m, y / m, z / m, w / m};
    }
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    /// Rotation by z degrees about z, then x about x, then y about y.
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    /// Euler angles in degrees, each in [0, 360).
    Vector3 eulerAngles() const;
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    // Returns the smallest rotation that turns one direction onto the other; the lengths of the
    // inputs have no influence.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    /// Spherical interpolation along the shorter arc.
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    // Result in degrees, from 0 to 180, whatever the lengths of the inputs.
    static float Angle(Quaternion a, Quaternion b);
};

// Value-initialised to all zeros, not to the identity, so code that builds a transform starts from
// identity().
struct Matrix4x4 {
    /// m[column][row]
    std::array<std::array<float, 4>, 4> m{};
    static Matrix4x4 identity() {
        Matrix4x4 r;
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1.0f;
        return r;
    }
    static Matrix4x4 zero() { return Matrix4x4{}; }
    // Takes row first while the storage is indexed by column first; going through this operator
    // keeps the formulas in the usual row, column notation.
    float& operator()(int row, int col) { return m[col][row]; }
    float operator()(int row, int col) const { return m[col][row]; }
    bool operator==(const Matrix4x4& o) const = default;
    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector4 operator*(Vector4 v) const;
    Vector3 MultiplyPoint(Vector3 p) const;     // with perspective divide
    Vector3 MultiplyPoint3x4(Vector3 p) const;  // affine
    Vector3 MultiplyVector(Vector3 v) const;
    Matrix4x4 transpose() const;
    Matrix4x4 inverse() const;
    Vector4 GetColumn(int c) const { return {m[c][0], m[c][1], m[c][2], m[c][3]}; }
    // A row is spread over the four column arrays, so it is gathered element by element, whereas a
    // column is one inner array.
    Vector4 GetRow(int r) const { return {m[0][r], m[1][r], m[2][r], m[3][r]}; }
    void SetColumn(int c, Vector4 v) { m[c] = {v.x, v.y, v.z, v.w}; }
    void SetRow(int r, Vector4 v) {
        m[0][r] = v.x;
        m[1][r] = v.y;
        m[2][r] = v.z;
        m[3][r] = v.w;
    }
    // Sixteen consecutive floats, column after column, so a translation sits at indices 12, 13 and
    // 14. The pointer is valid only as long as the matrix lives.
    const float* data() const { return &m[0][0]; }
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 s);
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    /// Perspective projection to clip space with depth in [-1, 1]; camera looks down -z in view space.
    static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    /// View matrix for a camera at `from` looking at `to` (view space looks down -z).
    static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up);
};

// Components are not limited to [0, 1], so sums and products may leave that range. The default is
// opaque black.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    bool operator==(const Color& o) const = default;
    Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    // Scales alpha along with the colour, so halving an opaque colour also makes it half
    // transparent.
    Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
    float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
    static Color Lerp(Color x, Color y, float t) {
        t = Mathf::Clamp01(t);
        return x + (y - x) * t;
    }
    Vector4 ToVector4() const { return {r, g, b, a}; }
};

// One byte per channel, with 255 as full opacity by default.
struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color32& o) const = default;
};

// Stored as a corner and a size. With non-negative width and height, x and y are the minimum
// corner; nothing reorders the corners if a size is negative.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    bool operator==(const Rect& o) const = default;
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 center() const { return {x + width / 2, y + height / 2}; }
    Vector2 size() const { return {width, height}; }
    // The minimum edges are inside and the maximum edges outside, so two adjoining rectangles
    // never both claim a point on their common edge. A rectangle of zero width or height contains
    // nothing.
    bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
};

// An axis-aligned box kept as centre and half size, the form in which the frustum test reads it.
// The default value is a single point at the origin, so growing it with Encapsulate keeps the
// origin inside.
struct Bounds {
    Vector3 center;
    Vector3 extents;
    Bounds() = default;
    // Takes the full size and stores half: a size of 4 gives extents of 2.
    Bounds(Vector3 c, Vector3 size) : center(c), extents(size * 0.5f) {}
    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void SetMinMax(Vector3 mn, Vector3 mx) {
        extents = (mx - mn) * 0.5f;
        // Uses the extents just computed, so the order of the two assignments matters: corners 2
        // and 6 give extents 2 and centre 4.
        center = mn + extents;
    }
    // Both corners are computed from the old box before SetMinMax changes it.
    void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
    void Encapsulate(const Bounds& b) {
        // The two extreme corners are enough, since an axis-aligned box that holds them holds
        // everything between.
        Encapsulate(b.min());
        Encapsulate(b.max());
    }
    bool Contains(Vector3 p) const {
        Vector3 a = min(), b = max();
        // All faces count as inside, unlike Rect::Contains, so even a box of zero size contains
        // its centre.
        return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
    }
    bool Intersects(const Bounds& o) const {
        Vector3 a = min(), b = max(), c = o.min(), d = o.max();
        // The boxes overlap only if their ranges overlap on all three axes; boxes that merely
        // touch count as intersecting.
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
    bool operator==(const Bounds& o) const = default;
};

/// A half-line from `origin` along `direction`, which is kept at unit length (a zero direction
/// stays zero).
struct Ray {
    Vector3 origin;
    Vector3 direction;
    Ray() = default;
    // Normalising makes the argument of GetPoint a distance in world units: with direction (0, 0,
    // 5), GetPoint(2) lies 2 units from the origin, not 10.
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

std::ostream& operator<<(std::ostream& os, const Vector2& v);
std::ostream& operator<<(std::ostream& os, const Vector3& v);
std::ostream& operator<<(std::ostream& os, const Vector4& v);
std::ostream& operator<<(std::ostream& os, const Quaternion& q);
std::ostream& operator<<(std::ostream& os, const Color& c);

}  // namespace kestrel
