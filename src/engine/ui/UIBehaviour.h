#pragma once
// Base of the UI components: a behaviour that also hears about changes of its rectangle, of the
// canvas groups above it and of the canvas it belongs to. Thread: main.

#include "engine/core/Behaviour.h"
#include "engine/core/Serializer.h"

namespace kestrel {

class RectTransform;

class UIBehaviour : public Behaviour {
public:
    /// Enabled and on an object active in the hierarchy.
    virtual bool IsActive() const { return isActiveAndEnabled(); }
    /// The object's rectangle transform, or null when its transform is a plain one.
    RectTransform* rectTransform() const;

    /// The size or pivot of this object's rectangle changed.
    virtual void OnRectTransformDimensionsChange() {}
    /// A canvas group on this object or above it changed a value.
    virtual void OnCanvasGroupChanged() {}
    /// A canvas above this object was enabled, disabled or changed its sorting.
    virtual void OnCanvasHierarchyChanged() {}

protected:
    /// Whether Serialize() is reading new field values: true while a template or copy is read,
    /// false while writing and while destruction clears the references (values stay as they are).
    bool ReadingValues(const Serializer& s) const;
    void OnObjectDestroy() override;

private:
    bool destroying_ = false;
};

}  // namespace kestrel
