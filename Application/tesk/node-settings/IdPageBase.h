// What the identification pages share: text binders registered by the binding recipe, a form of
// labelled edits, and the installation page's date and time pickers over two hidden texts.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "node-settings/CfgPropertyPage.h"
#include "ui/CfgCtrlEdit.h"

class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// Whether a unit type is one of types.
inline bool OneOf(const std::string& type, std::initializer_list<const char*> types) {
    for (const char* t : types)
        if (type == t) return true;
    return false;
}

class CIdBindingPage : public CCfgPropertyPage {
public:
    CIdBindingPage(int dialogId, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor)
        : CCfgPropertyPage(dialogId, sheetRunner, sheetActor) {}

    // The item bound to a control, null when the control stays unbound.
    CCfgObject* BoundItem(int control) const;
    bool IsBound(int control) const { return BoundItem(control) != nullptr; }

    void exchange(fw::DataExchange& dx) override;
    void onOK() override;

protected:
    // Attaches a binder to the model's item, registers it in both actors, status cleared. An item the
    // model lacks leaves the control unbound.
    bool Bind(int control, unsigned unit, unsigned itemId);
    bool Bind(int control, CCfgObject* item, unsigned unit);
    // Stores only these binders on OK (all of them when never called).
    void SetStoredControls(std::vector<int> controls) { m_stored = std::move(controls); }

    QLineEdit* AddEdit(QFormLayout* form, int id, const char* label, bool readOnly);
    QPlainTextEdit* AddNotes(QFormLayout* form, int id, const char* label);
    // "Product code: [code]  version: [version]" on one row: the version label continues the
    // product code's row, as its lower case says. Labels not given are made here.
    void AddCodeAndVersion(QFormLayout* form, int codeId, int versionId, QLabel* codeLabel = nullptr,
                           QLabel* versionLabel = nullptr);

private:
    struct Binding {
        int control;
        std::unique_ptr<CCfgCtrlEdit> binder;
    };
    std::vector<Binding> m_bindings;
    std::vector<int> m_stored;
};

// The installation page: the user picks date and time, the page keeps them as texts in two hidden
// edits, whose binders store them into the items.
class CInstallationPage : public CIdBindingPage {
public:
    struct Ids {
        int dateText, timeText, datePicker, timePicker, person;
    };
    CInstallationPage(int dialogId, const Ids& ids, CPrgs* sheetRunner, CPrgsCfgActor* sheetActor);

    QDateTimeEdit* DatePicker() const { return m_pDate; }
    QDateTimeEdit* TimePicker() const { return m_pTime; }
    // Says which of the node's texts could not be read (hidden when both could).
    QLabel* UnreadNote() const { return m_pUnread; }
    // The user picked a date (or a time): the hidden text follows.
    void OnDateChanged();
    void OnTimeChanged();
    bool CheckDateTime();

    bool onSetActive() override;
    bool onApply() override;

protected:
    // Nothing bound: the texts are not checked.
    virtual bool ChecksTexts() const { return true; }
    Ids m_ids;
    QFormLayout* m_pForm;

private:
    QDateTimeEdit* m_pDate;
    QDateTimeEdit* m_pTime;
    QLabel* m_pUnread;
    // The texts as the page showed them at its activation.
    std::string m_strShownDate, m_strShownTime;
};
