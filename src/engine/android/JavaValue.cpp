/*
 * Converts values, type codes and method signatures between C++ and the text forms JNI uses. The
 * alternative held in a value's variant decides its JavaType, and that type drives the checked
 * getters, the argument test and the signature built from a call. One table supplies descriptors
 * and names, and the descriptor parser reads its one-letter codes back from the same table. A
 * wrong getter raises a Java ClassCastException, a malformed descriptor std::invalid_argument.
 */
#include "engine/android/JavaValue.h"

#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "engine/android/JavaException.h"

namespace kestrel {

namespace {

struct JavaTypeText {
    const char* descriptor;
    const char* name;
};

// By JavaType, in the order of its values.
constexpr JavaTypeText kTypeTexts[] = {
    {"V", "void"},
    {"Z", "boolean"},
    {"I", "int"},
    {"J", "long"},
    {"F", "float"},
    {"D", "double"},
    {"Ljava/lang/String;", "java.lang.String"},
    {"Ljava/lang/Object;", "java.lang.Object"},
};
// Breaks the build when the row count and the enum drift apart, provided Object stays the last
// value. Swapped rows would still pass.
static_assert(std::size(kTypeTexts) == static_cast<size_t>(JavaType::Object) + 1);

const JavaTypeText& TextOf(JavaType type) {
    auto i = static_cast<size_t>(type);
    return i < std::size(kTypeTexts) ? kTypeTexts[i] : kTypeTexts[0];
}

}  // namespace

const char* JavaTypeDescriptor(JavaType type) {
    return TextOf(type).descriptor;
}

const char* JavaTypeName(JavaType type) {
    return TextOf(type).name;
}

// A null reference leaves v_ in its first alternative, so null has a single form and isNull() need
// not look inside a reference.
JavaValue::JavaValue(JavaObjectRef o) {
    if (!o.isNull()) v_ = std::move(o);
}

// The case numbers are positions in the variant v_; reordering its alternatives means changing
// this switch and the one in ToString.
JavaType JavaValue::type() const {
    switch (v_.index()) {
        case 1:
            return JavaType::Boolean;
        case 2:
            return JavaType::Int;
        case 3:
            return JavaType::Long;
        case 4:
            return JavaType::Float;
        case 5:
            return JavaType::Double;
        case 6:
            return JavaType::String;
        default:
            return JavaType::Object;
    }
}

bool JavaValue::Fits(JavaType t) const {
    // Null must be handled first, because type() reports Object for it and a String parameter
    // would be refused.
    if (isNull()) return t == JavaType::String || t == JavaType::Object;
    return type() == t;
}

namespace {

// Matches the exact alternative with no widening: AsLong on an int32_t value throws. The storage
// is passed in because v_ is private, while self serves the error message.
template <class T>
const T& Get(const JavaValue& self, const auto& storage, JavaType wanted) {
    if (const T* p = std::get_if<T>(&storage)) return *p;
    throw JavaException::ClassCast(self, wanted);
}

}  // namespace

bool JavaValue::AsBool() const {
    return Get<bool>(*this, v_, JavaType::Boolean);
}
int32_t JavaValue::AsInt() const {
    return Get<int32_t>(*this, v_, JavaType::Int);
}
int64_t JavaValue::AsLong() const {
    return Get<int64_t>(*this, v_, JavaType::Long);
}
float JavaValue::AsFloat() const {
    return Get<float>(*this, v_, JavaType::Float);
}
double JavaValue::AsDouble() const {
    return Get<double>(*this, v_, JavaType::Double);
}

std::string JavaValue::AsString() const {
    if (isNull()) return {};
    return Get<std::string>(*this, v_, JavaType::String);
}

JavaObjectRef JavaValue::AsObject() const {
    if (isNull()) return {};
    return Get<JavaObjectRef>(*this, v_, JavaType::Object);
}

std::string JavaValue::ToString() const {
    char buf[64];
    switch (v_.index()) {
        case 1:
            return std::get<bool>(v_) ? "true" : "false";
        case 2:
            return std::to_string(std::get<int32_t>(v_));
        case 3:
            return std::to_string(std::get<int64_t>(v_)) + "L";
        case 4:
            std::snprintf(buf, sizeof buf, "%gf", static_cast<double>(std::get<float>(v_)));
            return buf;
        case 5:
            // 17 significant digits tell any two doubles apart, so 0.1 prints as
            // 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(v_));
            return buf;
        case 6:
            return "\"" + std::get<std::string>(v_) + "\"";
        case 7: {
            const auto& o = std::get<JavaObjectRef>(v_);
            return o.className() + "@" + std::to_string(o.id());
        }
        default:
            return "null";
    }
}

// ---- JavaSignature

JavaSignature JavaSignature::Parse(std::string_view d) {
    auto bad = [&](const std::string& why) {
        return std::invalid_argument("bad JNI method descriptor \"" + std::string(d) + "\": " + why);
    };
    size_t i = 0;
    auto one = [&](bool allowVoid) -> JavaType {
        if (i >= d.size()) throw bad("it ends early");
        char c = d[i++];
        if (c == 'L') {
            // Here i is just past the 'L', so end == i means an empty name, as in "L;".
            size_t end = d.find(';', i);
            if (end == std::string_view::npos || end == i) throw bad("unterminated class name");
            std::string_view name = d.substr(i, end - i);
            i = end + 1;
            return name == "java/lang/String" ? JavaType::String : JavaType::Object;
        }
        // The one-letter descriptors: void and the primitive types.
        for (auto t = JavaType::Void; t <= JavaType::Double;
             t = static_cast<JavaType>(static_cast<int>(t) + 1)) {
            // The loop relies on Void to Double being consecutive in JavaType, with one-letter
            // descriptors.
            if (TextOf(t).descriptor[0] != c) continue;
            if (t == JavaType::Void && !allowVoid) throw bad("void parameter");
            return t;
        }
        throw bad(std::string("unsupported type '") + c + "'");
    };
    if (d.empty() || d[0] != '(') throw bad("it must start with '('");
    i = 1;
    JavaSignature sig;
    while (i < d.size() && d[i] != ')')
        sig.parameters.push_back(one(false));
    if (i >= d.size()) throw bad("no ')'");
    ++i;
    sig.result = one(true);
    if (i != d.size()) throw bad("text after the result type");
    return sig;
}

JavaSignature JavaSignature::Of(JavaType result, const std::vector<JavaValue>& args) {
    JavaSignature sig;
    sig.result = result;
    // A null argument is recorded as Object, so comparing this signature for equality misses a
    // String parameter; Accepts covers that case through Fits.
    for (const auto& a : args)
        sig.parameters.push_back(a.type());
    return sig;
}

std::string JavaSignature::Descriptor() const {
    std::string out = "(";
    for (JavaType t : parameters)
        out += JavaTypeDescriptor(t);
    out += ")";
    out += JavaTypeDescriptor(result);
    return out;
}

bool JavaSignature::Accepts(JavaType wantedResult, const std::vector<JavaValue>& args) const {
    if (wantedResult != result || args.size() != parameters.size()) return false;
    for (size_t i = 0; i < args.size(); ++i)
        if (!args[i].Fits(parameters[i])) return false;
    return true;
}

}  // namespace kestrel
