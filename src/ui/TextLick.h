#pragma once
// Underlines a link text: a child text "Underline" over the whole link rectangle holding as many
// underscores as fit the link's width, in the link's font, size, alignment and colour (or the
// colour of a leading "<color=#rrggbb>" tag). The underline takes no pointer events. It is built on
// the first frame and rebuilt whenever the link's text changes. The underline object is a child of
// the link and lives with it. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/ui/Text.h"

namespace ardenvale {

class TextLick : public kestrel::Behaviour {
public:
    /// Underscores are capped at this many.
    static constexpr int kMaxUnderscores = 4096;

    std::shared_ptr<kestrel::Text> linkText;
    std::shared_ptr<kestrel::Text> copyTxt;

    /// Rebuilds the underline (creating it when needed); nothing without a link text.
    void CreateLink();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    std::string builtFor_;  // the link text the underline was made for
};

}  // namespace ardenvale
