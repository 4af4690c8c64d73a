#pragma once
// Registers every UI component type with the ComponentRegistry under its type name, so UI
// templates can use them: "RectTransform", "Canvas", "CanvasScaler", "CanvasGroup", "Image",
// "RawImage", "RectMask2D", "GraphicRaycaster", "EventSystem", "Selectable", "Toggle",
// "ToggleGroup", "Slider", "ScrollRect", "InputField", "Text" (RegisterTextComponents); and the base names
// "UIBehaviour" and "Graphic" for reference fields. Safe to call more than once. Thread: main, at start-up.

namespace kestrel {

void RegisterUiComponents();

}  // namespace kestrel
