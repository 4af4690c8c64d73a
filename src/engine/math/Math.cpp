/*
 * Implements the longer quaternion and matrix operations and the stream output. Rotations are
 * built as quaternions from an axis, Euler angles or directions, and Matrix4x4::Rotate turns them
 * into matrices that TRS combines with translation and scale. The projection and view builders
 * agree on a view space that looks down -z. Degenerate input is mostly answered with a fixed
 * value, such as the identity rotation or the zero matrix, rather than an error.
 */
#include "engine/math/Math.h"

namespace kestrel {

// Expects a unit quaternion, since nothing here divides by the length. The factors are the same
// entries that Matrix4x4::Rotate writes, so both ways of rotating agree.
Vector3 Quaternion::operator*(Vector3 v) const {
    // v' = q v q*, expanded.
    float x2 = x * 2, y2 = y * 2, z2 = z * 2;
    float xx = x * x2, yy = y * y2, zz = z * z2, xy = x * y2, xz = x * z2, yz = y * z2;
    float wx = w * x2, wy = w * y2, wz = w * z2;
    return {(1 - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
            (xy + wz) * v.x + (1 - (xx + zz)) * v.y + (yz - wx) * v.z,
            (xz - wy) * v.x + (yz + wx) * v.y + (1 - (xx + yy)) * v.z};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0) return identity();
    // A quaternion stores the half angle: 90 degrees about y gives sin 45 and cos 45, that is (0,
    // 0.7071, 0, 0.7071).
    float h = degrees * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
    // The rightmost factor acts first on a vector, so changing the order of this product changes
    // the rotation. eulerAngles undoes exactly this order.
    return AngleAxis(ey, Vector3::up()) * AngleAxis(ex, Vector3::right()) * AngleAxis(ez, Vector3::forward());
}

namespace {
float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    // Values a hair below a full turn, such as rounding noise around zero, snap to 0 instead of
    // showing as 359.9999. An input of -90 becomes 270.
    if (a >= 359.9995f) a = 0.0f;
    return a;
}
}  // namespace

Vector3 Quaternion::eulerAngles() const {
    Quaternion q = normalized();
    // Rotation matrix entries needed for the Y-X-Z decomposition (R = Ry * Rx * Rz).
    float m12 = 2 * (q.y * q.z - q.w * q.x);  // row 1, col 2
    // Rounding can push the entry slightly past 1, where asin would return NaN.
    float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
    float ax = std::asin(sx);
    float ay, az;
    // Within about 0.26 degrees of straight up or down, yaw and roll turn about nearly the same
    // axis and the atan2 arguments below both approach zero, so that case is handled apart.
    if (std::fabs(sx) < 0.99999f) {
        float m02 = 2 * (q.x * q.z + q.w * q.y);
        float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
        float m10 = 2 * (q.x * q.y + q.w * q.z);
        float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
        ay = std::atan2(m02, m22);
        az = std::atan2(m10, m11);
    } else {
        float m01 = 2 * (q.x * q.y - q.w * q.z);
        float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
        // Only the combined yaw and roll can be recovered here. Roll is set to 0 and yaw takes all
        // of it, which still describes practically the same rotation.
        ay = std::atan2(-(2 * (q.x * q.z - q.w * q.y)), m00);
        az = 0;
        (void)m01;
    }
    // Pitch comes from asin and so lies in [-90, 90]; after wrapping, a pitch of -30 reads as 330.
    return {Wrap360(ax * Mathf::Rad2Deg), Wrap360(ay * Mathf::Rad2Deg), Wrap360(az * Mathf::Rad2Deg)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0) return identity();
    // Up cross forward gives right in this left-handed system: (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    Vector3 r = Vector3::Cross(up, f).normalized();
    // Up is zero or parallel to the view direction and fixes no roll. The world forward axis
    // stands in for it, and if that is parallel too, the world right axis is used directly.
    if (r.sqrMagnitude() == 0) {
        r = Vector3::Cross(Vector3::forward(), f).normalized();
        if (r.sqrMagnitude() == 0) r = Vector3::right();
    }
    Vector3 u = Vector3::Cross(f, r);
    // Matrix with columns r, u, f to quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    // Each branch makes s four times one quaternion component and divides by it. Picking w for a
    // positive trace, else the component of the largest diagonal entry, keeps that divisor well
    // away from zero. For the identity the trace is 3, s is 4 and w is 1.
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    float d = Vector3::Dot(a, b);
    if (d >= 1.0f - 1e-6f) return identity();
    // Opposite vectors have no usable cross product, so a half turn about some perpendicular axis
    // is used. The second choice covers a lying along x, where the first cross product vanishes.
    if (d <= -1.0f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The cross product has length sin(angle) and w is 1 + cos(angle); normalising this yields the
    // half-angle form without trigonometry. A zero input vector gives d = 0 and c = 0, hence the
    // identity.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // q and -q are the same rotation; flipping one when the dot product is negative selects the
    // shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations sin(th) approaches zero and the division below would lose
    // precision, so a normalised straight blend is used instead.
    if (d > 0.9995f) {
        return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t}
            .normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    // At t = 0 the weights are 1 and 0, at t = 1 they are 0 and 1. The inputs must be unit
    // quaternions, as this path does not normalise its result.
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Cheaper than Slerp and follows the same arc, but the turning speed is not constant over t.
Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // The absolute value treats q and -q as equal, and the minimum keeps rounding from taking acos
    // out of its domain.
    float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
    // The dot product is the cosine of half the angle, hence the factor 2. Differences below
    // roughly 0.16 degrees report as 0.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

// In a * b, b acts first on a column vector. The sum goes into a separate result, so either
// operand may also be the target of the assignment.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += (*this)(rr, k) * o(k, c);
            r(rr, c) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    Vector4 r;
    for (int rr = 0; rr < 4; ++rr)
        r[rr] = (*this)(rr, 0) * v.x + (*this)(rr, 1) * v.y + (*this)(rr, 2) * v.z + (*this)(rr, 3) * v.w;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = (*this) * Vector4(p, 1.0f);
    // A point with w = 0 has no finite position; its x, y and z are returned undivided.
    float w = r.w == 0 ? 1.0f : r.w;
    return {r.x / w, r.y / w, r.z / w};
}

// Ignores the bottom row, so it matches MultiplyPoint only when that row is 0, 0, 0, 1, as in TRS
// matrices but not in Perspective.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out the translation column, as suits directions and offsets.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = (*this)(j, i);
    return r;
}

Matrix4x4 Matrix4x4::inverse() const {
    // Gauss-Jordan with partial pivoting; a singular matrix gives the zero matrix.
    double a[4][8];
    // The left half starts as this matrix and the right half as the identity; the row steps that
    // turn the left into the identity turn the right into the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = (*this)(i, j);
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // The test is on the absolute pivot size, not relative to the other entries. Callers see
        // failure only as an all-zero result.
        if (std::fabs(a[p][c]) < 1e-12) return zero();
        if (p != c)
            for (int j = 0; j < 8; ++j)
                std::swap(a[p][j], a[c][j]);
        double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // Saved before the loop, which overwrites a[r][c] with zero when j reaches c.
            double f = a[r][c];
            if (f == 0) continue;
            for (int j = 0; j < 8; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = static_cast<float>(a[i][j + 4]);
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r = identity();
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

// Expects a unit quaternion; another length would mix scaling into the matrix.
Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    Matrix4x4 r = identity();
    float x = q.x, y = q.y, z = q.z, w = q.w;
    r(0, 0) = 1 - 2 * (y * y + z * z);
    r(0, 1) = 2 * (x * y - w * z);
    r(0, 2) = 2 * (x * z + w * y);
    r(1, 0) = 2 * (x * y + w * z);
    r(1, 1) = 1 - 2 * (x * x + z * z);
    r(1, 2) = 2 * (y * z - w * x);
    r(2, 0) = 2 * (x * z - w * y);
    r(2, 1) = 2 * (y * z + w * x);
    r(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r = identity();
    r(0, 0) = s.x;
    r(1, 1) = s.y;
    r(2, 2) = s.z;
    return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    // Applied right to left: scale along the local axes, then rotate, then translate, so the
    // translation is neither scaled nor turned.
    return Translate(t) * Rotate(q) * Scale(s);
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float n, float f) {
    Matrix4x4 r;
    float c = 1.0f / std::tan(fov * Mathf::Deg2Rad * 0.5f);
    r(0, 0) = c / aspect;
    r(1, 1) = c;
    // These two entries with w = -z map the near plane to -1 and the far plane to 1. For n = 1, f
    // = 3 they are -2 and -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3. The planes must differ,
    // and aspect must not be zero.
    r(2, 2) = -(f + n) / (f - n);
    r(2, 3) = -2.0f * f * n / (f - n);
    r(3, 2) = -1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float l, float rt, float b, float t, float n, float f) {
    Matrix4x4 r = identity();
    // Each axis is scaled to a length of 2 and then shifted to centre on 0: l = 0, rt = 4 gives
    // 0.5 and -1, so x = 4 lands on 1. Opposite sides must differ.
    r(0, 0) = 2.0f / (rt - l);
    r(1, 1) = 2.0f / (t - b);
    r(2, 2) = -2.0f / (f - n);
    r(0, 3) = -(rt + l) / (rt - l);
    r(1, 3) = -(t + b) / (t - b);
    r(2, 3) = -(f + n) / (f - n);
    return r;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
    // The two points must be distinct and up must not be parallel to the line between them, since
    // no substitute axis is chosen here as in LookRotation.
    Vector3 f = (to - from).normalized();
    Vector3 s = Vector3::Cross(up, f).normalized();
    Vector3 u = Vector3::Cross(f, s);
    Matrix4x4 r = identity();
    // Rows: right, up, -forward (view space looks down -z).
    r.SetRow(0, {s.x, s.y, s.z, -Vector3::Dot(s, from)});
    r.SetRow(1, {u.x, u.y, u.z, -Vector3::Dot(u, from)});
    // The last column moves the camera to the origin. From (0, 0, -5) looking at the origin, the
    // world origin lands at z = -5, five units in front.
    r.SetRow(2, {-f.x, -f.y, -f.z, Vector3::Dot(f, from)});
    return r;
}

std::ostream& operator<<(std::ostream& os, const Vector2& v) {
    return os << "(" << v.x << ", " << v.y << ")";
}
std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
std::ostream& operator<<(std::ostream& os, const Vector4& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
// Components are printed as the stored floats, not scaled to 0..255.
std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

}  // namespace kestrel
