/*
 * Collects the labels and boxes of one frame in a single record shared by the whole process. Label
 * and Box end in Add, which stores the current tint with the element. The first Add installs a
 * render-phase hook that empties the record and resets the tint every frame.
 */
#include "engine/ui/ImmediateGui.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"

namespace kestrel {

namespace {

struct Record {
    std::vector<GuiElement> elements;
    int64_t frame = 0;
    bool hooked = false;
};

Record& TheRecord() {
    static Record record;
    return record;
}

void Add(GuiElement::Kind kind, const Rect& rect, const std::string& text, const GuiStyle& style) {
    Record& r = TheRecord();
    if (!r.hooked) {
        // Hooks stay for the process (Engine::Reset keeps them), so this runs once.
        r.hooked = true;
        Engine::Get().AddHook(FramePhase::Render, [] {
            Record& rec = TheRecord();
            // Clearing and restamping go together, so a later Add in this frame appends without
            // clearing again.
            rec.elements.clear();
            rec.frame = Time::frameCount;
            ImmediateGui::color = Color::white();
        });
    }
    // Covers the frame of the first use, when the hook may come too late to run, and the time
    // after Reset, which sets the frame to 0.
    if (r.frame != Time::frameCount) {
        // Recorded in a frame whose render phase has not started the record yet.
        r.elements.clear();
        r.frame = Time::frameCount;
    }
    r.elements.push_back({kind, rect, text, style, ImmediateGui::color});
}

}  // namespace

void ImmediateGui::Label(const Rect& rect, const std::string& text, const GuiStyle& style) {
    Add(GuiElement::Kind::Label, rect, text, style);
}

void ImmediateGui::Box(const Rect& rect, const std::string& text, const GuiStyle& style) {
    Add(GuiElement::Kind::Box, rect, text, style);
}

void ImmediateGui::Box(const Rect& rect, const std::string& text) {
    GuiStyle style;
    style.alignment = TextAnchor::UpperCenter;
    Box(rect, text, style);
}

const std::vector<GuiElement>& ImmediateGui::Elements() {
    return TheRecord().elements;
}

int64_t ImmediateGui::recordFrame() {
    return TheRecord().frame;
}

void ImmediateGui::Reset() {
    TheRecord().elements.clear();
    TheRecord().frame = 0;
    color = Color::white();
}

}  // namespace kestrel
