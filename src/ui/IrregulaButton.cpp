/*
 * Hands the threshold to the image once, in Awake; later changes to alpahThreshold are not passed
 * on, and without an image nothing happens.
 */
#include "ui/IrregulaButton.h"

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/ui/Image.h"

namespace ardenvale {

void IrregulaButton::Awake() {
    if (auto image = GetComponent<kestrel::Image>()) image->SetAlphaHitTestMinimumThreshold(alpahThreshold);
}

void IrregulaButton::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("alpahThreshold", alpahThreshold);
}

}  // namespace ardenvale
