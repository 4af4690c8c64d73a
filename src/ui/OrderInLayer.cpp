/*
 * Works out one sorting order from the layout type and the panel's canvas, and writes it to the
 * renderers gathered in Awake. Start, SetLayoutType, OnPanelChange and SetIndex in play all end in
 * UpdateSortingOrder. That method also stores the order in mIndex, so a later Depth layout
 * continues from the order applied last.
 */
#include "ui/OrderInLayer.h"

#include <stdexcept>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"

namespace ardenvale {

void OrderInLayer::Awake() {
    _renders = gameObject()->GetComponentsInChildren<kestrel::Renderer>();
}

void OrderInLayer::Start() {
    ApplyLayout();
}

void OrderInLayer::SetLayoutType(LayoutType type) {
    mLayoutType = type;
    ApplyLayout();
}

void OrderInLayer::ApplyLayout() {
    // Depth, or a missing or destroyed panel, keeps mIndex. With a panel at order 5, Above gives 6
    // and Below gives 4.
    int order = mIndex;
    if (mPanel && !mPanel->IsDestroyed()) {
        if (mLayoutType == LayoutType::Above) order = mPanel->sortingOrder() + 1;
        if (mLayoutType == LayoutType::Below) order = mPanel->sortingOrder() - 1;
    }
    UpdateSortingOrder(order);
}

void OrderInLayer::SetIndex(int value) {
    // In play the sum is stored too, so calls add up: from 3, two calls with 2 give 5, then 7.
    if (kestrel::Application::isPlaying)
        UpdateSortingOrder(mIndex + value);
    else
        mIndex += value;
}

void OrderInLayer::OnPanelChange(int value) {
    switch (mLayoutType) {
        case LayoutType::Below:
            UpdateSortingOrder(value - 1);
            break;
        case LayoutType::Above:
            UpdateSortingOrder(value + 1);
            break;
        case LayoutType::Depth:
            UpdateSortingOrder(value);
            break;
    }
}

void OrderInLayer::UpdateSortingOrder(int value) {
    mIndex = value;
    for (auto& r : _renders)
        if (r && !r->IsDestroyed()) r->sortingOrder = value;
}

void OrderInLayer::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("mIndex", mIndex);
    s.Ref("mPanel", mPanel, "Canvas");
    s.Field("mLayoutType", mLayoutType);
    if (s.reading()) {
        const int t = static_cast<int>(mLayoutType);
        // The field already holds the bad number here, so it is set to Depth before the throw and
        // the object keeps a valid layout.
        if (t < 0 || t > 2) {
            mLayoutType = LayoutType::Depth;
            throw std::invalid_argument("OrderInLayer.mLayoutType: " + std::to_string(t) +
                                        " is not one of 0..2");
        }
    }
}

}  // namespace ardenvale
