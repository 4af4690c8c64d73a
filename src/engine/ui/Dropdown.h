#pragma once
// A drop-down list: shows the chosen option (its text on captionText, its sprite on captionImage)
// and, when clicked or submitted, opens a list of every option built from a template; clicking an
// item chooses it and closes the list.
//
// The template is an object (usually inactive) below the dropdown holding one item: the first
// Toggle below the template, with itemText / itemImage below it showing an option. Show() copies
// the template beside itself as "Dropdown List" and active, with its own canvas sorted on top
// (sortingOrder kListSortingOrder) and a raycaster; the item is copied once per option, each copy
// moved down by the item's height from the one before it, with its toggle on for the chosen value;
// the item's parent grows by the height of the items beyond the first (keeping its anchors, so a
// template pivoted at its top grows downwards).
// A full-screen "Blocker" under the root canvas, just below the list, closes the list when clicked
// elsewhere. Hide() destroys both; disabling or destroying the dropdown hides the list as well.
//
// value is kept within the options (0 with none); setting it or choosing an item raises
// onValueChanged with the new index when it changed. Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace kestrel {

class Image;
class RectTransform;
class Sprite;
class Text;
class Serializer;

class Dropdown : public Selectable,
                 public IPointerClickHandler,
                 public ISubmitHandler,
                 public ICancelHandler {
public:
    static constexpr int kListSortingOrder = 30000;
    /// Bound of the options a template may list.
    static constexpr size_t kMaxTemplateOptions = 1024;

    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
        /// The sprite travels by its name (Sprite::Resolve), as an Image's does.
        void Serialize(Serializer& s);
    };

    Dropdown();
    ~Dropdown() override;

    // ---- options ----
    const std::vector<OptionData>& options() const { return options_; }
    /// Replaces the options (the value is kept within them and the caption refreshed).
    void SetOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<OptionData>& options);
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<std::shared_ptr<Sprite>>& images);
    void ClearOptions();

    // ---- value ----
    int value() const { return value_; }
    void SetValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    /// Raised with the new index.
    UIEvent<int> onValueChanged;
    /// Shows the chosen option on the caption.
    void RefreshShownValue();

    // ---- parts ----
    std::shared_ptr<RectTransform> templateRect;
    std::shared_ptr<Text> captionText;
    std::shared_ptr<Image> captionImage;
    std::shared_ptr<Text> itemText;
    std::shared_ptr<Image> itemImage;

    // ---- the list ----
    /// Opens the list (nothing when inactive, not interactable, already open, or without a usable
    /// template: that is logged).
    void Show();
    void Hide();
    bool IsExpanded() const;
    /// The open list's root (null when closed).
    std::shared_ptr<GameObject> list() const;

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void OnCancel(BaseEventData& eventData) override;

    void Serialize(Serializer& s) override;

protected:
    void Start() override;
    void OnDisable() override;
    void OnObjectDestroy() override;

private:
    void Set(int v, bool notify);
    int Clamped(int v) const;
    void Choose(int index);

    std::vector<OptionData> options_;
    int value_ = 0;
    std::shared_ptr<GameObject> list_;
    std::shared_ptr<GameObject> blocker_;
};

}  // namespace kestrel
