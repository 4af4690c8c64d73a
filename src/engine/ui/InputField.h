#pragma once
// A single- or multi-line text the player edits. Selecting it (by a click, a submit or
// navigation) focuses it; while focused, typed text and editing keys delivered by the event system
// change the text at the caret. Return ends editing (single line and multi-line submit), Escape
// cancels it and restores the text from before. Every change raises onValueChanged; ending the
// edit (also by losing the selection) raises onEndEdit.
//
// The content type decides which characters are accepted (a typed character that does not fit is
// dropped; a text set from code is filtered the same way) and whether the text is shown masked.
// characterLimit counts characters (code points), 0 means none. The text is shown through the
// textComponent graphic, which must implement ITextTarget; the placeholder graphic is enabled
// while the text is empty. Thread: main.

#include <functional>
#include <memory>
#include <string>

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace kestrel {

class Graphic;
class ITextTarget;

class InputField : public Selectable,
                   public IUpdateSelectedHandler,
                   public IPointerClickHandler,
                   public ISubmitHandler {
public:
    enum class ContentType {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
    };
    enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };

    /// UTF-8.
    std::string text() const;
    /// Filters by the content type and the limit, then raises onValueChanged when the text changed.
    /// Text that is not valid UTF-8 throws std::invalid_argument and changes nothing.
    void SetText(const std::string& text) { Set(text, true); }
    void SetTextWithoutNotify(const std::string& text) { Set(text, false); }

    int characterLimit() const { return characterLimit_; }
    /// Negative values are refused (std::invalid_argument). A lower limit cuts the text.
    void SetCharacterLimit(int limit);
    ContentType contentType() const { return contentType_; }
    /// Re-filters the current text.
    void SetContentType(ContentType t);
    LineType lineType() const { return lineType_; }
    void SetLineType(LineType t);
    bool multiLine() const { return lineType_ != LineType::SingleLine; }
    bool readOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    /// Password and Pin show this in place of every character.
    char32_t asteriskChar = U'*';

    /// Where typed text goes, in characters from the start.
    int caretPosition() const { return caret_; }
    void SetCaretPosition(int pos);
    bool isFocused() const { return focused_; }
    /// Whether the last edit ended by cancelling.
    bool wasCanceled() const { return wasCanceled_; }

    std::shared_ptr<Graphic> textComponent() const { return textComponent_; }
    /// A graphic that implements ITextTarget (std::invalid_argument otherwise), or null.
    void SetTextComponent(std::shared_ptr<Graphic> g);
    std::shared_ptr<Graphic> placeholder() const { return placeholder_; }
    void SetPlaceholder(std::shared_ptr<Graphic> g);

    /// Optional: decides each typed character after the content type accepted it (return 0 to drop
    /// it). Arguments: the text so far (UTF-8), the caret position, the character.
    std::function<char32_t(const std::string&, int, char32_t)> onValidateInput;

    UIEvent<std::string> onValueChanged;
    UIEvent<std::string> onEndEdit;

    void ActivateInputField();
    void DeactivateInputField();

    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;
    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void OnUpdateSelected(BaseEventData& eventData) override;

    void Serialize(Serializer& s) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnObjectDestroy() override;

private:
    enum class EditResult { Continue, Finish };
    void Set(const std::string& text, bool notify);
    /// The character to insert for `c` at `pos` (0: refused).
    char32_t Validate(const std::u32string& text, int pos, char32_t c) const;
    EditResult ProcessKey(const struct KeyEvent& key);
    void Insert(char32_t c);
    void Changed();
    void UpdateLabel();
    ITextTarget* textTarget() const;

    std::u32string text_;
    std::u32string originalText_;
    int characterLimit_ = 0;
    ContentType contentType_ = ContentType::Standard;
    LineType lineType_ = LineType::SingleLine;
    bool readOnly_ = false;
    int caret_ = 0;
    bool focused_ = false;
    bool wasCanceled_ = false;
    std::shared_ptr<Graphic> textComponent_;
    std::shared_ptr<Graphic> placeholder_;
};

}  // namespace kestrel
