/*
 * Keeps a list of options and a chosen index, mirrors the chosen option on a caption, and builds
 * and tears down the pop-up list. Value changes run through Set(), which clamps, stores, refreshes
 * the caption and then notifies. A click or submit reaches Show(), which copies the template,
 * fills one item per option and puts a blocker behind the list; an item's toggle leads to
 * Choose(), then Set() and Hide(). The open pop-up is held by list_ and blocker_, and Hide()
 * empties both, so it may be called whether or not a list is open.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace kestrel {

namespace {

/// Child indices from `root` down to `target`; false when target is not root or below it.
bool IndexPath(Transform* root, Transform* target, std::vector<int>& out) {
    // Climbing from target records the deepest index first, hence the reverse: child 0 of root's
    // child 2 is collected as {0, 2} and returned as {2, 0}. A target equal to root gives true
    // with an empty path. On false, out may hold a partial path, so test the result before using
    // it.
    out.clear();
    for (Transform* t = target; t; t = t->parent()) {
        if (t == root) {
            std::reverse(out.begin(), out.end());
            return true;
        }
        Transform* p = t->parent();
        if (!p) break;
        int index = -1;
        for (int i = 0; i < p->childCount(); ++i)
            if (p->GetChild(i) == t) index = i;
        out.push_back(index);
    }
    return false;
}

// Replays a path from IndexPath in a copy of the hierarchy, which works only while the copy keeps
// the same child order. An empty path gives root itself; an index outside the children gives null.
Transform* Follow(Transform* root, const std::vector<int>& path) {
    Transform* t = root;
    for (int i : path) {
        if (!t || i < 0 || i >= t->childCount()) return nullptr;
        t = t->GetChild(i);
    }
    return t;
}

/// The component T on the object `path` leads to below `root` (null when there is none).
template <class T>
std::shared_ptr<T> Below(Transform* root, const std::vector<int>& path, bool found) {
    // Without this test an empty path would lead to root, and the item's own component would be
    // mistaken for the missing part.
    if (!found) return nullptr;
    Transform* t = Follow(root, path);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

}  // namespace

void Dropdown::OptionData::Serialize(Serializer& s) {
    s.Field("text", text);
    // Taken from the sprite before the Field call so that the same lines serve writing and
    // reading; on reading, an empty name clears the sprite.
    std::string imageName = image ? image->name() : std::string();
    s.Field("image", imageName);
    if (s.reading()) image = imageName.empty() ? nullptr : Sprite::Resolve(imageName);
}

Dropdown::Dropdown() = default;
Dropdown::~Dropdown() = default;

// With three options 7 becomes 2 and -4 becomes 0. The empty case must leave first, since
// std::clamp is undefined when its upper bound (-1 here) is below the lower one.
int Dropdown::Clamped(int v) const {
    if (options_.empty()) return 0;
    return std::clamp(v, 0, static_cast<int>(options_.size()) - 1);
}

// The comparison uses the clamped value: with three options and value 2, setting 9 notifies
// nobody. The value and caption are updated before the listeners run, so they read the new state.
void Dropdown::Set(int v, bool notify) {
    v = Clamped(v);
    const bool changed = v != value_;
    value_ = v;
    RefreshShownValue();
    if (changed && notify) onValueChanged.Invoke(value_);
}

void Dropdown::SetOptions(std::vector<OptionData> options) {
    options_ = std::move(options);
    // A shorter list can move the value without raising onValueChanged: value 4 with two new
    // options silently becomes 1.
    value_ = Clamped(value_);
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    // Appending leaves the index valid, but the first option added to an empty list becomes the
    // shown one, so the caption needs the refresh.
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts)
        options_.push_back(OptionData{t, nullptr});
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::shared_ptr<Sprite>>& images) {
    for (const auto& i : images)
        options_.push_back(OptionData{{}, i});
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options_.clear();
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    // The range check matters for an empty list, where value_ is 0 and yet no option has that
    // index; the caption is then blanked.
    const OptionData* shown = value_ >= 0 && value_ < static_cast<int>(options_.size())
                                  ? &options_[static_cast<size_t>(value_)]
                                  : nullptr;
    if (captionText && !captionText->IsDestroyed()) captionText->SetText(shown ? shown->text : std::string());
    if (captionImage && !captionImage->IsDestroyed()) {
        captionImage->SetSprite(shown ? shown->image : nullptr);
        captionImage->SetEnabled(shown && shown->image);
    }
}

bool Dropdown::IsExpanded() const {
    // A list destroyed from elsewhere counts as closed even though list_ still points to it.
    return list_ && !list_->IsDestroyed();
}

std::shared_ptr<GameObject> Dropdown::list() const {
    return IsExpanded() ? list_ : nullptr;
}

void Dropdown::Show() {
    if (!IsActive() || !IsInteractable() || IsExpanded()) return;
    if (!templateRect || templateRect->IsDestroyed() || !templateRect->parent()) {
        Debug::LogError("Dropdown " + name() + ": no template to build the list from");
        return;
    }
    auto templateGo = templateRect->gameObjectRef();
    auto item = templateGo->GetComponentInChildren<Toggle>(true);
    // A toggle on the template root is refused: itemPath would be empty, so the item would be the
    // list itself and its copies would land outside list_, where Hide() does not reach them.
    if (!item || item->gameObject() == templateGo.get()) {
        Debug::LogError("Dropdown " + name() + ": the template has no item (a Toggle below it)");
        return;
    }
    Canvas* parentCanvas = nullptr;
    for (Transform* t = templateRect->parent(); t && !parentCanvas; t = t->parent())
        if (auto c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled())
            parentCanvas = c.get();
    Canvas* root = parentCanvas ? parentCanvas->rootCanvas() : nullptr;
    if (!root) {
        Debug::LogError("Dropdown " + name() + ": not below a canvas");
        return;
    }

    // Where the item and its parts sit inside the template, to find them in the copy.
    std::vector<int> itemPath, textPath, imagePath;
    IndexPath(templateRect.get(), item->gameObject()->transform(), itemPath);
    // Text and image paths start at the item, not the template, because they are followed inside
    // each item copy.
    Transform* itemTransform = item->gameObject()->transform();
    const bool hasText = itemText && !itemText->IsDestroyed() &&
                         IndexPath(itemTransform, itemText->gameObject()->transform(), textPath);
    const bool hasImage = itemImage && !itemImage->IsDestroyed() &&
                          IndexPath(itemTransform, itemImage->gameObject()->transform(), imagePath);

    list_ = Instantiate(templateGo, templateRect->parent());
    list_->SetName("Dropdown List");
    list_->SetActive(true);
    auto listCanvas = list_->GetComponent<Canvas>();
    if (!listCanvas) listCanvas = list_->AddComponent<Canvas>();
    listCanvas->SetOverrideSorting(true);
    listCanvas->SetSortingOrder(kListSortingOrder);
    if (!list_->GetComponent<GraphicRaycaster>()) list_->AddComponent<GraphicRaycaster>();

    Transform* listItem = Follow(list_->transform(), itemPath);
    auto* itemRect = dynamic_cast<RectTransform*>(listItem);
    Transform* content = listItem ? listItem->parent() : nullptr;
    if (!itemRect || !content) {
        // Removes the half-built list; left in place it would keep IsExpanded() true and block
        // later calls to Show().
        Hide();
        return;
    }
    // Base for placing the copies: with a first y of -10 and a height of 20, option 2 sits at -50,
    // and four options make the content 60 taller.
    const Vector2 firstPosition = itemRect->anchoredPosition();
    const float itemHeight = itemRect->rect().height;
    auto original = std::static_pointer_cast<GameObject>(listItem->gameObject()->shared_from_this());
    // The listeners below hold the dropdown weakly, so an open list does not keep it alive.
    auto self = std::weak_ptr<Dropdown>(std::static_pointer_cast<Dropdown>(shared_from_this()));
    for (size_t i = 0; i < options_.size(); ++i) {
        auto copy = Instantiate(original, content);
        copy->SetName("Item " + std::to_string(i) + ": " + options_[i].text);
        copy->SetActive(true);
        if (auto* rt = dynamic_cast<RectTransform*>(copy->transform()))
            rt->SetAnchoredPosition(firstPosition - Vector2(0, itemHeight * static_cast<float>(i)));
        if (auto t = Below<Text>(copy->transform(), textPath, hasText)) t->SetText(options_[i].text);
        if (auto im = Below<Image>(copy->transform(), imagePath, hasImage)) {
            im->SetSprite(options_[i].image);
            im->SetEnabled(options_[i].image != nullptr);
        }
        auto toggle = copy->GetComponent<Toggle>();
        toggle->SetIsOnWithoutNotify(static_cast<int>(i) == value_);
        std::weak_ptr<Toggle> weakToggle = toggle;
        const int index = static_cast<int>(i);
        toggle->onValueChanged.AddListener([self, weakToggle, index](bool on) {
            auto t = weakToggle.lock();
            // Clicking the item already chosen switches its toggle off; it is put back on, and
            // Choose() then finds no change and just closes the list.
            if (!on && t && !t->IsDestroyed()) t->SetIsOnWithoutNotify(true);
            if (auto d = self.lock(); d && !d->IsDestroyed()) d->Choose(index);
        });
    }
    // The pattern item stays in the list, inactive; with no options the list opens without visible
    // items.
    original->SetActive(false);
    // Room for every item: the content grows by the items beyond the first.
    if (auto* contentRect = dynamic_cast<RectTransform*>(content); contentRect && options_.size() > 1)
        contentRect->SetSizeWithCurrentAnchors(
            RectTransform::Axis::Vertical,
            contentRect->rect().height + itemHeight * static_cast<float>(options_.size() - 1));

    blocker_ = GameObject::CreateWith<RectTransform>("Blocker");
    auto* blockerRect = static_cast<RectTransform*>(blocker_->transform());
    blockerRect->SetParent(root->gameObject()->transform(), false);
    blockerRect->SetAnchors({0, 0}, {1, 1});
    blockerRect->SetSizeDelta({0, 0});
    blockerRect->SetAnchoredPosition({0, 0});
    auto blockerCanvas = blocker_->AddComponent<Canvas>();
    // Sorted at 29999, one below the list, so list items win the raycast and the blocker takes
    // what misses them.
    blockerCanvas->SetOverrideSorting(true);
    blockerCanvas->SetSortingOrder(kListSortingOrder - 1);
    blocker_->AddComponent<GraphicRaycaster>();
    blocker_->AddComponent<Image>()->SetColor({0, 0, 0, 0});
    blocker_->AddComponent<Button>()->onClick.AddListener([self] {
        if (auto d = self.lock(); d && !d->IsDestroyed()) d->Hide();
    });
}

void Dropdown::Hide() {
    for (auto* part : {&list_, &blocker_}) {
        // Each member is emptied before its object is touched, so a nested Hide() cannot handle
        // the same object twice.
        auto go = std::move(*part);
        part->reset();
        if (!go || go->IsDestroyed()) continue;
        // Switched off first, so the part is gone from view whenever Destroy takes effect.
        go->SetActive(false);
        Object::Destroy(go);
    }
}

void Dropdown::Choose(int index) {
    // Listeners of onValueChanged run while the list is still open; it closes after they return.
    Set(index, true);
    Hide();
}

void Dropdown::OnPointerClick(PointerEventData& eventData) {
    // Touches pass this test too, as the event system gives them the left button.
    if (eventData.button != InputButton::Left) return;
    Show();
}

void Dropdown::OnSubmit(BaseEventData&) {
    Show();
}

void Dropdown::OnCancel(BaseEventData&) {
    Hide();
}

void Dropdown::Start() {
    // Serialize() does not touch the caption, so loaded options and value first show here.
    RefreshShownValue();
}

void Dropdown::OnDisable() {
    Hide();
    Selectable::OnDisable();
}

void Dropdown::OnObjectDestroy() {
    // The blocker hangs under the root canvas, not below this object, so it has to be removed
    // explicitly.
    Hide();
    onValueChanged.RemoveAllListeners();
    Selectable::OnObjectDestroy();
}

void Dropdown::Serialize(Serializer& s) {
    Selectable::Serialize(s);
    s.Ref("template", templateRect, "RectTransform");
    s.Ref("captionText", captionText, "Text");
    s.Ref("captionImage", captionImage, "Image");
    s.Ref("itemText", itemText, "Text");
    s.Ref("itemImage", itemImage, "Image");
    s.StructList("options", options_);
    s.Field("value", value_);
    // Runs after both options and value are read, as the check needs the two together. A bad index
    // is rejected here, not clamped as in Set(): value 3 with three options throws, while 0 with
    // no options passes.
    if (ReadingValues(s)) {
        if (options_.size() > kMaxTemplateOptions)
            throw std::invalid_argument("Dropdown.options: more than " + std::to_string(kMaxTemplateOptions));
        if (value_ < 0 || (value_ > 0 && value_ >= static_cast<int>(options_.size())))
            throw std::invalid_argument("Dropdown.value: " + std::to_string(value_) +
                                        " is not an option's index");
    }
}

}  // namespace kestrel
