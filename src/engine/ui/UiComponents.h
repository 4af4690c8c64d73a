#pragma once
// Registers every UI component type with the ComponentRegistry under its type name, so UI
// templates can use them: "RectTransform", "Canvas", "CanvasScaler", "CanvasGroup", "Image",
// "RawImage", "RectMask2D", "GraphicRaycaster", "EventSystem", "Selectable", "Toggle",
// "ToggleGroup", "Slider", "ScrollRect", "InputField", "Shadow", "Button", "Dropdown", "LayoutElement",
// "ContentSizeFitter", "StandaloneInputModule", "UIFlippable", "Text" (RegisterTextComponents); and the
// base names "UIBehaviour", "Graphic" and "BaseMeshEffect" for reference fields. Also installs the
// sprite atlas decoder (SpriteAtlas::Register). Safe to call more than once. Thread: main, at start-up.

namespace kestrel {

void RegisterUiComponents();

}  // namespace kestrel
