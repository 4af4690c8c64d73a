#pragma once
// Registers every UI component type with the ComponentRegistry under its type name, so UI
// templates can use them: "RectTransform", "Canvas", "CanvasScaler", "CanvasGroup", "Image",
// "RawImage", "RectMask2D", "GraphicRaycaster", "EventSystem", "Selectable", "Toggle",
// "ToggleGroup", "Slider", "ScrollRect", "InputField", "Shadow", "Text" (RegisterTextComponents); and the
// base names "UIBehaviour", "Graphic" and "BaseMeshEffect" for reference fields. Safe to call more than
// once. Thread: main, at start-up.

namespace kestrel {

void RegisterUiComponents();

}  // namespace kestrel
