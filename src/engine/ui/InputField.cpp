/*
 * Keeps an editable text as UTF-32 code points, so that the caret, the limit and the filter count
 * characters, and converts to UTF-8 at its borders. Text set from code goes through Set, which
 * rebuilds it character by character with Validate; typed characters go through ProcessKey and
 * Insert, which apply the same filter at the caret. Both paths refresh the label before raising
 * onValueChanged, so listeners see a display that matches the text. Keys are taken from the event
 * system only between ActivateInputField, which saves the text for a cancel, and
 * DeactivateInputField, which raises onEndEdit.
 */
#include "engine/ui/InputField.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/core/Utf8.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ITextTarget.h"
#include "engine/ui/detail/Change.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

namespace {

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool IsAsciiUpper(char32_t c) {
    return c >= U'A' && c <= U'Z';
}
bool IsAsciiLower(char32_t c) {
    return c >= U'a' && c <= U'z';
}
bool IsAsciiLetter(char32_t c) {
    return IsAsciiUpper(c) || IsAsciiLower(c);
}
// Letters beyond ASCII: anything alphabetic-looking above the Latin-1 punctuation block.
bool IsLetter(char32_t c) {
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the Latin-1
    // letters.
    return IsAsciiLetter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool Contains(const std::u32string& s, char32_t c) {
    return s.find(c) != std::u32string::npos;
}

std::u32string Decode(const std::string& text, const char* what) {
    std::u32string out;
    if (!DecodeUtf8Strict(text, out))
        throw std::invalid_argument(std::string(what) + ": text is not valid UTF-8");
    return out;
}

}  // namespace

std::string InputField::text() const {
    return EncodeUtf8(text_);
}

// Decoding comes first, so invalid UTF-8 throws before the text is touched. Each character is
// validated against what has been accepted so far, as if typed at the end, and dropped characters
// do not count towards the limit: with limit 3 and IntegerNumber, "1a234" becomes "123".
// onValidateInput is not asked here.
void InputField::Set(const std::string& value, bool notify) {
    std::u32string in = Decode(value, "InputField.text");
    std::u32string out;
    for (char32_t c : in) {
        if (characterLimit_ > 0 && static_cast<int>(out.size()) >= characterLimit_) break;
        char32_t v = Validate(out, static_cast<int>(out.size()), c);
        if (v != 0) out.push_back(v);
    }
    if (!detail::Change(text_, std::move(out))) return;
    // The new text may be shorter than the old one, and Insert and ProcessKey index the text by
    // the caret, so it must stay within 0 and the text's size.
    caret_ = std::min(caret_, static_cast<int>(text_.size()));
    UpdateLabel();
    if (notify) onValueChanged.Invoke(text());
}

void InputField::SetCharacterLimit(int limit) {
    if (limit < 0) throw std::invalid_argument("InputField.characterLimit: must not be negative");
    characterLimit_ = limit;
    Set(text(), true);
}

void InputField::SetContentType(ContentType t) {
    detail::CheckEnum("InputField.contentType", t, ContentType::Standard, ContentType::Pin);
    contentType_ = t;
    Set(text(), true);
    // Set returns before refreshing the label when the filter leaves the text as it was, yet the
    // masking may differ: "1234" going from Standard to Pin keeps its characters but must now show
    // as "****".
    UpdateLabel();
}

void InputField::SetLineType(LineType t) {
    detail::CheckEnum("InputField.lineType", t, LineType::SingleLine, LineType::MultiLineNewline);
    lineType_ = t;
    // Going to SingleLine drops line breaks and tabs already in the text, so "a\nb" becomes "ab".
    Set(text(), true);
}

void InputField::SetCaretPosition(int pos) {
    caret_ = std::clamp(pos, 0, static_cast<int>(text_.size()));
}

void InputField::SetTextComponent(std::shared_ptr<Graphic> g) {
    if (g && !dynamic_cast<ITextTarget*>(g.get()))
        throw std::invalid_argument(
            "InputField.textComponent: the graphic does not show text (no ITextTarget)");
    textComponent_ = std::move(g);
    UpdateLabel();
}

void InputField::SetPlaceholder(std::shared_ptr<Graphic> g) {
    placeholder_ = std::move(g);
    UpdateLabel();
}

ITextTarget* InputField::textTarget() const {
    // The shared pointer keeps the graphic's memory alive after the graphic was destroyed in the
    // scene, so a null check alone is not enough.
    return textComponent_ && !textComponent_->IsDestroyed() ? dynamic_cast<ITextTarget*>(textComponent_.get())
                                                            : nullptr;
}

// Judges c as if inserted in front of text[pos]; pos must lie between 0 and the text's size. The
// result may differ from c, because Name changes the case of letters.
char32_t InputField::Validate(const std::u32string& text, int pos, char32_t c) const {
    if (c == 0) return 0;
    if (!multiLine() && (c == U'\n' || c == U'\r' || c == U'\t')) return 0;
    // A carriage return is refused in multi-line fields too, so "\r\n" is stored as "\n".
    if (c < 0x20 && c != U'\n' && c != U'\t') return 0;
    int len = static_cast<int>(text.size());
    switch (contentType_) {
        case ContentType::Standard:
        case ContentType::Autocorrected:
        case ContentType::Password:
            return c;
        case ContentType::IntegerNumber:
        case ContentType::DecimalNumber:
        case ContentType::Pin: {
            // Nothing goes in front of a leading minus sign.
            if (pos == 0 && len > 0 && text[0] == U'-') return 0;
            if (IsDigit(c)) return c;
            if (contentType_ == ContentType::Pin) return 0;
            if (c == U'-' && pos == 0) return c;
            // One decimal point per text: "1.2.3" set from code becomes "1.23".
            if (c == U'.' && contentType_ == ContentType::DecimalNumber && !Contains(text, U'.')) return c;
            return 0;
        }
        case ContentType::Alphanumeric:
            return IsAsciiLetter(c) || IsDigit(c) ? c : 0;
        case ContentType::Name: {
            // The start of the text counts as following a space, so the first letter gets a
            // capital and a leading space or apostrophe is refused.
            char32_t before = pos > 0 ? text[pos - 1] : U' ';
            char32_t after = pos < len ? text[pos] : U'\0';
            if (IsLetter(c)) {
                // Words start with a capital, the rest is lower case.
                if (IsAsciiLower(c) && before == U' ') return c - U'a' + U'A';
                // A capital directly after an apostrophe is kept: "O'BRIEN" becomes "O'Brien".
                // Letters beyond ASCII keep their case.
                if (IsAsciiUpper(c) && before != U' ' && before != U'\'') return c - U'A' + U'a';
                return c;
            }
            if (c == U'\'' && !Contains(text, U'\'') && before != U' ' && before != U'\'' && pos > 0 &&
                after != U' ' && after != U'\'')
                return c;
            if (c == U' ' && pos > 0 && before != U' ' && before != U'\'' && after != U' ' && after != U'\'')
                return c;
            return 0;
        }
        case ContentType::EmailAddress: {
            if (IsAsciiLetter(c) || IsDigit(c)) return c;
            if (c == U'@') return Contains(text, U'@') ? 0 : c;
            static const std::u32string kSymbols = U"!#$%&'*+-/=?^_`{|}~";
            if (Contains(kSymbols, c)) return c;
            if (c == U'.') {
                char32_t before = pos > 0 ? text[pos - 1] : U' ';
                char32_t after = pos < len ? text[pos] : U' ';
                // Only neighbouring dots are refused, so "a..b" becomes "a.b".
                return before != U'.' && after != U'.' ? c : 0;
            }
            return 0;
        }
    }
    return 0;
}

void InputField::Insert(char32_t c) {
    if (readOnly_) return;
    if (characterLimit_ > 0 && static_cast<int>(text_.size()) >= characterLimit_) return;
    char32_t v = Validate(text_, caret_, c);
    // The callback runs after the built-in filter and its result is inserted without being
    // validated again. If it throws a std::exception, the error is logged and the character is
    // dropped, so the remaining keys are still processed.
    if (v != 0 && onValidateInput) {
        try {
            v = onValidateInput(text(), caret_, v);
        } catch (const std::exception& e) {
            Debug::LogException(e);
            v = 0;
        }
    }
    if (v == 0) return;
    text_.insert(text_.begin() + caret_, v);
    ++caret_;
    Changed();
}

void InputField::Changed() {
    UpdateLabel();
    onValueChanged.Invoke(text());
}

// Masked types show one asteriskChar per code point, which keeps the displayed length equal to the
// text's.
void InputField::UpdateLabel() {
    if (ITextTarget* t = textTarget()) {
        bool masked = contentType_ == ContentType::Password || contentType_ == ContentType::Pin;
        t->SetText(masked ? EncodeUtf8(std::u32string(text_.size(), asteriskChar)) : text());
    }
    if (placeholder_ && !placeholder_->IsDestroyed()) placeholder_->SetEnabled(text_.empty());
}

InputField::EditResult InputField::ProcessKey(const KeyEvent& key) {
    // An event that carries text is handled as typing alone; its key code is not looked at.
    if (!key.text.empty()) {
        std::u32string chars;
        DecodeUtf8Strict(key.text, chars);  // checked when injected
        for (char32_t c : chars)
            Insert(c);
        return EditResult::Continue;
    }
    int len = static_cast<int>(text_.size());
    switch (key.key) {
        case UIKey::Backspace:
            // A read-only field refuses edits, but the arrow, Home and End keys still move its
            // caret.
            if (!readOnly_ && caret_ > 0) {
                text_.erase(text_.begin() + caret_ - 1);
                --caret_;
                Changed();
            }
            break;
        case UIKey::Delete:
            if (!readOnly_ && caret_ < len) {
                text_.erase(text_.begin() + caret_);
                Changed();
            }
            break;
        case UIKey::LeftArrow:
            caret_ = std::max(0, caret_ - 1);
            break;
        case UIKey::RightArrow:
            caret_ = std::min(len, caret_ + 1);
            break;
        case UIKey::Home:
        case UIKey::UpArrow:
            // In a single-line field Up and Down act as Home and End; in a multi-line field they
            // leave the caret where it is.
            if (key.key == UIKey::Home || !multiLine()) caret_ = 0;
            break;
        case UIKey::End:
        case UIKey::DownArrow:
            if (key.key == UIKey::End || !multiLine()) caret_ = len;
            break;
        case UIKey::Return:
        case UIKey::KeypadEnter:
            if (lineType_ == LineType::MultiLineNewline) {
                Insert(U'\n');
                break;
            }
            return EditResult::Finish;
        case UIKey::Escape:
            wasCanceled_ = true;
            return EditResult::Finish;
        case UIKey::Tab:
            if (multiLine()) Insert(U'\t');
            break;
        case UIKey::None:
            break;
    }
    return EditResult::Continue;
}

void InputField::ActivateInputField() {
    // Returning early while focused matters: a click on a field that selection has already focused
    // must not replace the saved text or move the caret.
    if (focused_ || !IsActive() || !IsInteractable()) return;
    focused_ = true;
    wasCanceled_ = false;
    originalText_ = text_;
    caret_ = static_cast<int>(text_.size());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before any listener runs, so a listener that calls this method again returns at once
    // and onEndEdit is raised once per edit.
    focused_ = false;
    // The saved text is put back directly, without filtering. wasCanceled_ stays set until the
    // next activation, so onEndEdit listeners can tell a cancel from a normal end.
    if (wasCanceled_ && text_ != originalText_) {
        text_ = originalText_;
        caret_ = std::min(caret_, static_cast<int>(text_.size()));
        Changed();
    }
    onEndEdit.Invoke(text());
}

void InputField::OnSelect(BaseEventData& eventData) {
    Selectable::OnSelect(eventData);
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& eventData) {
    // The edit ends before the base class handles the deselection, so onEndEdit is raised first.
    DeactivateInputField();
    Selectable::OnDeselect(eventData);
}

void InputField::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    ActivateInputField();
}

void InputField::OnSubmit(BaseEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    // After Return or Escape the field can still be selected without being focused; a submit then
    // starts a new edit.
    if (!focused_) ActivateInputField();
}

void InputField::OnUpdateSelected(BaseEventData& eventData) {
    if (!focused_ || !eventData.eventSystem()) return;
    KeyEvent key;
    while (eventData.eventSystem()->PopKeyEvent(key)) {
        if (ProcessKey(key) == EditResult::Finish) {
            DeactivateInputField();
            // Stops at the key that ended the edit; keys queued behind it are not popped here.
            break;
        }
    }
    eventData.Use();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    caret_ = std::min(caret_, static_cast<int>(text_.size()));
    // Set skips the refresh when the text does not change, so a field whose text stayed empty gets
    // its label and placeholder state here.
    UpdateLabel();
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::OnObjectDestroy() {
    onValueChanged.RemoveAllListeners();
    onEndEdit.RemoveAllListeners();
    // Dropping the function also releases whatever it captured.
    onValidateInput = nullptr;
    Selectable::OnObjectDestroy();
}

void InputField::Serialize(Serializer& s) {
    Selectable::Serialize(s);
    std::string value = text();
    s.Field("text", value);
    s.Field("characterLimit", characterLimit_);
    s.Field("contentType", contentType_);
    s.Field("lineType", lineType_);
    s.Field("readOnly", readOnly_);
    s.Ref("textComponent", textComponent_, "Graphic");
    s.Ref("placeholder", placeholder_, "Graphic");
    // The text is applied last because its filter depends on the limit, content type and line type
    // just read, which are checked first.
    if (ReadingValues(s)) {
        if (characterLimit_ < 0)
            throw std::invalid_argument("InputField.characterLimit: must not be negative");
        detail::CheckEnum("InputField.contentType", contentType_, ContentType::Standard, ContentType::Pin);
        detail::CheckEnum("InputField.lineType", lineType_, LineType::SingleLine, LineType::MultiLineNewline);
        if (textComponent_ && !dynamic_cast<ITextTarget*>(textComponent_.get()))
            throw std::invalid_argument(
                "InputField.textComponent: the graphic does not show text (no ITextTarget)");
        // Clearing makes Set treat a non-empty value as a change even if it equals the old text,
        // so the label is redrawn under the newly read settings. Loading does not raise
        // onValueChanged.
        text_.clear();
        Set(value, false);
    }
}

}  // namespace kestrel
