/*
 * Checks helpers that find or add a canvas group, fade it, pick a random item and turn text or
 * numbers into int and float. The canvas group helpers share a static cache keyed by instance id,
 * so the first test follows one object through adding, reuse and replacement. The number helpers
 * are tested mostly with tables of accepted and refused texts, where a malformed text and a value
 * out of range give different exceptions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "support/EngineFixture.h"
#include "ui/ExtensionMethod.h"

using namespace kestrel;
using ardenvale::ExtensionMethod;

namespace {

class ExtensionMethodTest : public testing_support::EngineTest {};

TEST_F(ExtensionMethodTest, GetCanvasGroupFindsAddsAndCaches) {
    auto plain = GameObject::CreateWith<RectTransform>("Plain");
    // The object has no group yet, so the call adds one. The later call with the shared pointer
    // has to return the same group without adding a second.
    auto g1 = ExtensionMethod::GetCanvasGroup(plain.get());
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(plain->GetComponents<CanvasGroup>().size(), 1u);
    EXPECT_EQ(ExtensionMethod::GetCanvasGroup(plain), g1);
    EXPECT_EQ(plain->GetComponents<CanvasGroup>().size(), 1u);
    EXPECT_EQ(ExtensionMethod::CanvasGroupDict.count(plain->GetInstanceID()), 1u);

    auto owned = GameObject::CreateWith<RectTransform>("Owned");
    auto own = owned->AddComponent<CanvasGroup>();
    EXPECT_EQ(ExtensionMethod::GetCanvasGroup(owned->transform()), own);  // by way of a component
    // The cache key is the id of what was passed in, here the transform's own id and not that of
    // its object.
    EXPECT_EQ(ExtensionMethod::CanvasGroupDict.count(owned->transform()->GetInstanceID()), 1u);

    // A cached group that was destroyed is replaced, not handed out.
    Object::DestroyImmediate(g1);
    auto g2 = ExtensionMethod::GetCanvasGroup(plain.get());
    EXPECT_NE(g2, g1);
    EXPECT_FALSE(g2->IsDestroyed());

    // The cast picks the overload for objects, since a bare nullptr would fit several pointer
    // types.
    EXPECT_THROW(ExtensionMethod::GetCanvasGroup(static_cast<GameObject*>(nullptr)), std::invalid_argument);
    Object::DestroyImmediate(plain);
    // The shared pointer keeps the memory alive, so this passes a valid pointer to an object that
    // is marked as destroyed.
    EXPECT_THROW(ExtensionMethod::GetCanvasGroup(plain.get()), std::invalid_argument);
}

TEST_F(ExtensionMethodTest, DOAlphaFadesAndSetAlphaSetsAtOnce) {
    auto panel = GameObject::CreateWith<RectTransform>("Panel");
    ExtensionMethod::SetAlpha(panel, 0.25f);
    auto group = panel->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->alpha(), 0.25f);
    // Linear easing makes the halfway value predictable. After 0.25 of 0.5 s the alpha is 0.25 +
    // 0.75 * 0.5 = 0.625.
    Tween t = ExtensionMethod::DOAlpha(panel, 1.0f, 0.5f).SetEase(Ease::Linear);
    Frames(1, 0.25);
    EXPECT_FLOAT_EQ(group->alpha(), 0.625f);
    Frames(1, 0.25);
    EXPECT_EQ(group->alpha(), 1.0f);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(ExtensionMethodTest, RandomItemPicksEveryIndexAndTheOnlyOne) {
    std::vector<std::string> one{"only"};
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ExtensionMethod::RandomItem(one), "only");
    std::array<int, 3> three{7, 8, 9};
    std::set<int> seen;
    // With three equally likely items, the chance that one stays unseen in 300 draws is about 3 *
    // (2/3)^300, far too small to make the test unsteady.
    for (int i = 0; i < 300; ++i)
        seen.insert(ExtensionMethod::RandomItem(three));
    EXPECT_EQ(seen, (std::set<int>{7, 8, 9}));
    std::vector<int> none;
    EXPECT_THROW(ExtensionMethod::RandomItem(none), std::out_of_range);
}

TEST_F(ExtensionMethodTest, ToIntParsesWholeNumbersOnly) {
    struct Case {
        const char* text;
        int value;
    };
    // Spaces around the number and a single sign are accepted. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int before the minus is applied.
    for (const Case& c : {Case{"42", 42}, Case{" -7 ", -7}, Case{"+3", 3}, Case{"0", 0},
                          Case{"2147483647", 2147483647}, Case{"-2147483648", -2147483647 - 1}}) {
        EXPECT_EQ(ExtensionMethod::ToInt(c.text), c.value) << c.text;
    }
    for (const char* bad : {"", "  ", "2.5", "1e3", "abc", "12abc", "+-1", "--1", "0x10"})
        EXPECT_THROW(ExtensionMethod::ToInt(bad), std::invalid_argument) << bad;
    // One above the largest int. The next text has 23 digits and is too large even for 64 bits,
    // and it has to give the same exception.
    EXPECT_THROW(ExtensionMethod::ToInt("2147483648"), std::out_of_range);
    EXPECT_THROW(ExtensionMethod::ToInt("99999999999999999999999"), std::out_of_range);
    EXPECT_EQ(ExtensionMethod::ToInt(12), 12);
    EXPECT_EQ(ExtensionMethod::ToInt(-3L), -3);
    // A floating value passes if it is whole, so 4.0 gives 4 while 2.5 is refused instead of being
    // cut to 2.
    EXPECT_EQ(ExtensionMethod::ToInt(4.0), 4);
    EXPECT_THROW(ExtensionMethod::ToInt(2.5f), std::invalid_argument);  // "2.5" is not a whole number
    // A bool is refused, although C++ itself would convert it to 1.
    EXPECT_THROW(ExtensionMethod::ToInt(true), std::invalid_argument);
    try {
        ExtensionMethod::ToInt("twelve");
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The message has to quote the text it could not parse, so that a bad value can be found
        // in the data.
        EXPECT_NE(std::string(e.what()).find("\"twelve\""), std::string::npos);
    }
}

TEST_F(ExtensionMethodTest, ToFloatParsesNumbersAndTheirTextForms) {
    struct Case {
        const char* text;
        float value;
    };
    for (const Case& c : {Case{"1.5", 1.5f}, Case{" -2e3 ", -2000.0f}, Case{"+.25", 0.25f}, Case{"7", 7.0f},
                          Case{"0.1", 0.1f}, Case{"Infinity", INFINITY}, Case{"-Infinity", -INFINITY}}) {
        EXPECT_EQ(ExtensionMethod::ToFloat(c.text), c.value) << c.text;
    }
    // NaN is not equal to itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(ExtensionMethod::ToFloat("NaN")));
    // The special values are accepted only in the spelling used above: "Infinity" and "NaN" pass,
    // "inf" and "nan" do not. A comma is not taken as a decimal point.
    for (const char* bad : {"", "abc", "1.5x", "inf", "nan", "1,5", "--1", "e5"})
        EXPECT_THROW(ExtensionMethod::ToFloat(bad), std::invalid_argument) << bad;
    // The largest float is about 3.4e38, so this is a well-formed number that does not fit, and
    // not a malformed one.
    EXPECT_THROW(ExtensionMethod::ToFloat("1e40"), std::out_of_range);
    EXPECT_EQ(ExtensionMethod::ToFloat(3), 3.0f);
    EXPECT_EQ(ExtensionMethod::ToFloat(0.1f), 0.1f);
    EXPECT_EQ(ExtensionMethod::ToFloat(0.1), 0.1f);
}

}  // namespace
