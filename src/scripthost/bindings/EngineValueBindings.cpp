// Engine value types: vectors, quaternions, colours and rectangles, copied into their userdata.

#include <cstdio>
#include <string>

#include "engine/math/Math.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

namespace {

// Rounds to two decimals, so 1, 2.5 and 0.001 give Vector3(1.00, 2.50, 0.00): text for reading,
// not for storing a vector. snprintf cuts an over-long text to 127 characters instead of writing
// past buf.
std::string Text3(const char* name, float a, float b, float c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s(%.2f, %.2f, %.2f)", name, a, b, c);
    return buf;
}

}  // namespace

// Where one name gets two or three lambdas, they are alternative forms that differ in the number
// or types of their arguments. Constructors need a lambda because C++ gives them no address,
// overloaded functions because a plain &Name would be ambiguous.
void ExportEngineValues(lua_State* L) {
    // Lua calls __mul for both v * 2 and 2 * v and passes the operands as written, hence the two
    // orders; __div has only the vector-first form. For unary minus Lua passes the operand twice,
    // so __unm takes a second Vector2 and ignores it. __eq compares values, where BoxEq in
    // LuaBind.cpp looks only at addresses and would tell two equal copies apart.
    ClassBuilder<Vector2>(L, "Vector2")
        .Constructor([] { return Vector2(); }, [](float x, float y) { return Vector2(x, y); })
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Property("magnitude", &Vector2::magnitude)
        .Property("sqrMagnitude", &Vector2::sqrMagnitude)
        .StaticProperty("zero", &Vector2::zero)
        .StaticProperty("one", &Vector2::one)
        .Static("Dot", &Vector2::Dot)
        .Static("Distance", &Vector2::Distance)
        .Static("Lerp", &Vector2::Lerp)
        .Meta("__add", [](Vector2 a, Vector2 b) { return a + b; })
        .Meta("__sub", [](Vector2 a, Vector2 b) { return a - b; })
        .Meta("__unm", [](Vector2 a, Vector2) { return -a; })
        .Meta(
            "__mul", [](Vector2 a, float s) { return a * s; }, [](float s, Vector2 a) { return a * s; })
        .Meta("__div", [](Vector2 a, float s) { return a / s; })
        .Meta("__eq", [](Vector2 a, Vector2 b) { return a == b; })
        .Meta("__tostring", [](Vector2 v) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "Vector2(%.2f, %.2f)", v.x, v.y);
            // The return type of this lambda is deduced, so returning buf itself would hand out a
            // pointer to an array that is gone; the std::string makes the copy.
            return std::string(buf);
        });

    // The two-argument constructor sets z to 0, so Vector3(1, 2) is (1, 2, 0). __mul only pairs a
    // vector with a number; two vectors combine by name, through Dot or Cross.
    ClassBuilder<Vector3>(L, "Vector3")
        .Constructor([] { return Vector3(); }, [](float x, float y) { return Vector3(x, y, 0); },
                     [](float x, float y, float z) { return Vector3(x, y, z); })
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Property("magnitude", &Vector3::magnitude)
        .Property("sqrMagnitude", &Vector3::sqrMagnitude)
        .Property("normalized", &Vector3::normalized)
        .StaticProperty("zero", &Vector3::zero)
        .StaticProperty("one", &Vector3::one)
        .StaticProperty("up", &Vector3::up)
        .StaticProperty("down", &Vector3::down)
        .StaticProperty("left", &Vector3::left)
        .StaticProperty("right", &Vector3::right)
        .StaticProperty("forward", &Vector3::forward)
        .StaticProperty("back", &Vector3::back)
        .Static("Dot", &Vector3::Dot)
        .Static("Cross", &Vector3::Cross)
        .Static("Distance", &Vector3::Distance)
        .Static("Lerp", &Vector3::Lerp)
        .Static("Angle", &Vector3::Angle)
        .Static("Scale", &Vector3::Scale)
        .Meta("__add", [](Vector3 a, Vector3 b) { return a + b; })
        .Meta("__sub", [](Vector3 a, Vector3 b) { return a - b; })
        .Meta("__unm", [](Vector3 a, Vector3) { return -a; })
        .Meta(
            "__mul", [](Vector3 a, float s) { return a * s; }, [](float s, Vector3 a) { return a * s; })
        .Meta("__div", [](Vector3 a, float s) { return a / s; })
        .Meta("__eq", [](Vector3 a, Vector3 b) { return a == b; })
        .Meta("__tostring", [](Vector3 v) { return Text3("Vector3", v.x, v.y, v.z); });

    // Only fields and equality are registered, with no arithmetic, so scripts work on the four
    // components one by one.
    ClassBuilder<Vector4>(L, "Vector4")
        .Constructor([] { return Vector4(); },
                     [](float x, float y, float z, float w) { return Vector4(x, y, z, w); })
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .Meta("__eq", [](Vector4 a, Vector4 b) { return a == b; });

    // __mul picks its form by the right operand, a second Quaternion or a Vector3; there is no
    // form with the vector on the left. Writing x, y, z or w changes that component alone, so a
    // script that does so can leave the length different from 1.
    ClassBuilder<Quaternion>(L, "Quaternion")
        .Constructor([] { return Quaternion(); },
                     [](float x, float y, float z, float w) { return Quaternion(x, y, z, w); })
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Property("eulerAngles", &Quaternion::eulerAngles)
        .Property("normalized", &Quaternion::normalized)
        .StaticProperty("identity", &Quaternion::identity)
        .Static(
            "Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); },
            [](Vector3 e) { return Quaternion::Euler(e); })
        .Static("AngleAxis", &Quaternion::AngleAxis)
        .Static("Inverse", &Quaternion::Inverse)
        .Static(
            "LookRotation", [](Vector3 f) { return Quaternion::LookRotation(f); },
            [](Vector3 f, Vector3 up) { return Quaternion::LookRotation(f, up); })
        .Static("Slerp", &Quaternion::Slerp)
        .Static("Angle", &Quaternion::Angle)
        .Meta(
            "__mul", [](Quaternion a, Quaternion b) { return a * b; },
            [](Quaternion q, Vector3 v) { return q * v; })
        .Meta("__eq", [](Quaternion a, Quaternion b) { return a == b; });

    // With three arguments the alpha is whatever Color's own constructor sets. __eq is an exact
    // comparison of the four channels, so a colour computed by Lerp can miss its target by
    // rounding and compare as unequal.
    ClassBuilder<Color>(L, "Color")
        .Constructor([] { return Color(); }, [](float r, float g, float b) { return Color(r, g, b); },
                     [](float r, float g, float b, float a) { return Color(r, g, b, a); })
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .StaticProperty("white", &Color::white)
        .StaticProperty("black", &Color::black)
        .StaticProperty("clear", &Color::clear)
        .StaticProperty("red", &Color::red)
        .StaticProperty("green", &Color::green)
        .StaticProperty("blue", &Color::blue)
        .StaticProperty("gray", &Color::gray)
        .Static("Lerp", &Color::Lerp)
        .Meta("__eq", [](Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; });

    // Unlike the types above, Rect has no constructor form without arguments.
    ClassBuilder<Rect>(L, "Rect")
        .Constructor([](float x, float y, float w, float h) { return Rect(x, y, w, h); })
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height);
}

}  // namespace ardenvale::bindings
