#pragma once
// The immediate-mode GUI: during OnGUI (Behaviour::OnGUI, called after FramePhase::Render) a
// behaviour records labels and boxes; the frame's record is plain data that the renderer draws and
// tests read.
//
//   void FPS::OnGUI() { kestrel::ImmediateGui::Label({10, 10, 120, 45}, "fps:30.00", style); }
//
// Coordinates are screen pixels with the origin at the top-left corner, y growing downward.
// Lifetime of the record: it collects every call of the current frame's OnGUI pass and is cleared
// when the next frame's render phase begins (the first use installs that hook), so from the end
// of the pass (FramePhase::EndOfFrame, or after Engine::Step returns) it holds exactly the pass
// just run. Thread: main only.

#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/Font.h"
#include "engine/ui/text/TextGenerator.h"

namespace kestrel {

/// How a recorded element draws its text.
struct GuiStyle {
    /// Pixels; 0 takes the renderer's default size.
    int fontSize = 0;
    FontStyle fontStyle = FontStyle::Normal;
    Color textColor = Color::white();
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = false;
    bool richText = true;
    bool operator==(const GuiStyle&) const = default;
};

/// One recorded element.
struct GuiElement {
    enum class Kind { Label, Box };
    Kind kind = Kind::Label;
    Rect rect;
    std::string text;
    GuiStyle style;
    /// ImmediateGui::color at the time of the call; multiplies the text colour (and a box's fill).
    Color tint = Color::white();
    bool operator==(const GuiElement&) const = default;
};

class ImmediateGui {
public:
    /// Tint of the elements recorded from now on (white: none). Reset to white by Reset().
    static inline Color color = Color::white();

    /// Text in a rectangle, no background.
    static void Label(const Rect& rect, const std::string& text, const GuiStyle& style);
    static void Label(const Rect& rect, const std::string& text) { Label(rect, text, GuiStyle{}); }
    /// A filled rectangle with text (the default style puts it at the top, centred).
    static void Box(const Rect& rect, const std::string& text, const GuiStyle& style);
    static void Box(const Rect& rect, const std::string& text);

    /// The elements of the current (or just finished) pass, in call order.
    static const std::vector<GuiElement>& Elements();
    /// The frame (Time::frameCount) whose pass the record holds; 0 before any.
    static int64_t recordFrame();
    /// Empties the record and restores the tint (tests; the frame hook does this each frame).
    static void Reset();
};

}  // namespace kestrel
