#pragma once
// Clears the screen for a model view: its close button hides a set of UI objects and moves the
// model aside; its open button restores the objects' active states and moves the model back. The
// handlers are attached to the buttons' click events on the first frame (and detached when the
// component is destroyed). The objects, buttons and model are scene-set references (not owned).
// Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UIEvent.h"
#include "ui/BriskButton.h"

namespace ardenvale {

class ShieldUI : public kestrel::Behaviour {
public:
    std::vector<std::shared_ptr<kestrel::GameObject>> Assets;
    std::shared_ptr<Brisk::UI::BriskButton> Close_Button;
    std::shared_ptr<Brisk::UI::BriskButton> Open_Button;
    std::shared_ptr<kestrel::GameObject> Model;
    int old_X = 0, old_Y = 0, old_Z = 0;
    int new_X = 0, new_Y = 0, new_Z = 0;
    /// The objects' own active states as the last close found them.
    std::vector<bool> Act;

    /// Hides: records and deactivates every object, swaps the buttons, moves the model to new_*.
    void ButtonCloseOnClickEvent();
    /// Restores: gives every object its recorded state, swaps the buttons back, moves the model to
    /// old_*.
    void ButtonOpenOnClickEvent();

    void Serialize(kestrel::Serializer& s) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    struct Hook {
        std::shared_ptr<Brisk::UI::BriskButtonEvent> event;
        kestrel::ListenerId id{};
    };
    std::vector<Hook> hooks_;
};

}  // namespace ardenvale
