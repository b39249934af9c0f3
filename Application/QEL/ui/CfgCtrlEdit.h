// Edit-box binders: integer, unsigned, fixed-point, text and masked text.
#pragma once
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>
#include <string>

#include "ui/CfgCtrl.h"
class CCfgInt;
class CCfgUInt;
class CCfgFloatLike;
class CCfgString;

// What a text box says when it refuses a character, typed or pasted; it names the character.
std::string CfgCtrlRefusedCharText(char c);

// What the edit binders share: the box, its key filter and its text.
class CCfgCtrlEditBase : public CCfgCtrl {
public:
    CCfgCtrlEditBase() = default;
    ~CCfgCtrlEditBase() override;
    CCfgCtrlEditBase(const CCfgCtrlEditBase&) = delete;
    CCfgCtrlEditBase& operator=(const CCfgCtrlEditBase&) = delete;

    void VerifyClass(CCfgObject*) override {}
    bool IsDirty() override { return CCfgCtrl::IsDirty(GetWindow()); }

    // The box; null before the first load and after the box was destroyed.
    QWidget* GetWindow() const;
    std::string GetWindowText() const;
    void SetWindowText(const std::string& text);

protected:
    // Typing: true lets the character into the box; a refused one beeps.
    virtual bool OnChar(char c) = 0;
    // A multi-line box is taken too (text binder only).
    virtual bool TakesMultiLine() const { return false; }
    // Takes over the box registered under id; false when there is none of a kind it edits.
    bool Subclass(fw::DataExchange& dx, unsigned id);
    // The road every edit binder takes: the first exchange takes the box and shows the item
    // (show(true) also takes the pending value), later loads show it again (show(false)), a
    // save hands the box's text to take(), which keeps it as the pending value and answers 0,
    // or answers the message that refuses it; then SaveCtrlData stores it.
    using Show = std::function<void(bool first)>;
    using Take = std::function<unsigned(const std::string& text)>;
    bool Exchange(fw::DataExchange* dx, unsigned id, bool bound, const Show& show, const Take& take);
    // The text of a message take() answered.
    virtual std::string MessageText(unsigned messageId) const { return CfgCtrlLoadString(messageId); }
    QLineEdit* LineEdit() const { return m_edit.data(); }
    bool ShowNotReadValue(bool notRead) override;
    bool HoldsNotReadValue() override { return GetWindow() && GetWindowText().empty(); }

private:
    QPointer<QLineEdit> m_edit;
    QPointer<QPlainTextEdit> m_multi;
    QPointer<QObject> m_filter;
};

// Whole numbers: integer and unsigned differ only in the item, the value and its parser.
template <class TItem, class TValue>
class CCfgCtrlWhole : public CCfgCtrlEditBase {
public:
    bool DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) override;
    bool SaveCtrlData() override;
    TValue GetPending() const { return m_value; }

protected:
    bool OnChar(char c) override;
    bool HoldsUnsentEdit() override;

private:
    TItem* Item() const;
    TValue m_value = 0;
};

class CCfgCtrlInt : public CCfgCtrlWhole<CCfgInt, long> {};

class CCfgCtrlUInt : public CCfgCtrlWhole<CCfgUInt, unsigned long> {};

class CCfgCtrlFloat : public CCfgCtrlEditBase {
public:
    bool DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) override;
    bool SaveCtrlData() override;
    float GetPending() const { return m_value; }

protected:
    bool OnChar(char c) override;
    bool HoldsUnsentEdit() override;

private:
    CCfgFloatLike* Item() const;
    float m_value = 0.0f;
};

// Text: a comma (the node's parameter separator) is refused, typed or pasted; so are line
// breaks in a one-line box and NUL. A multi-line box keeps CR LF line breaks.
class CCfgCtrlEdit : public CCfgCtrlEditBase {
public:
    bool DoDataExchange(fw::DataExchange* dx, unsigned id, CCfgObject* item) override;
    bool SaveCtrlData() override;
    const std::string& GetPending() const { return m_value; }

protected:
    // A refused character is also told in a message that names it: a beep alone may go unheard,
    // and a tooltip goes with the key's release.
    bool OnChar(char c) override;
    bool HoldsUnsentEdit() override;
    bool TakesMultiLine() const override { return true; }
    virtual bool IsRefused(char c) const { return c == ','; }
    std::string MessageText(unsigned messageId) const override;

private:
    CCfgString* Item() const;
    // The box's text in the item's form (CR LF line breaks).
    std::string BoxText() const;
    void ShowItem(CCfgString* item);
    std::string m_value;
    // The text the box was last filled with, and the item's text it was filled from.
    std::string m_shown;
    std::string m_shownFrom;
    // The first refused character of the text last judged; 0 when none.
    char m_refused = 0;
};

// Text whose mask characters are refused as well.
class CCfgCtrlMaskedEdit : public CCfgCtrlEdit {
public:
    void SetMask(const std::string& mask) { m_mask = mask; }
    const std::string& GetMask() const { return m_mask; }

protected:
    bool IsRefused(char c) const override;

private:
    std::string m_mask;
};
