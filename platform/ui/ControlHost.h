// Controls by numeric id, so that dialog and page code can name them as the program numbers them.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace fw {

class ControlHost {
public:
    virtual ~ControlHost() = default;

    // Registers a control under an id; the widget stays owned by its Qt parent.
    void addControl(int id, QWidget* w);
    QWidget* control(int id) const;
    template <class T>
    T* control(int id) const {
        return dynamic_cast<T*>(control(id));
    }
    // 0 when the widget is not registered.
    int controlId(const QWidget* w) const;
    bool hasControl(int id) const { return control(id) != nullptr; }
    // Every registered id, in increasing order.
    std::vector<int> controlIds() const;
    // Puts w in the place (layout slot or geometry) of the control with this id, under the same id;
    // the old control is deleted. Returns w, or null when there is no such control.
    QWidget* replaceControl(int id, QWidget* w);

    // Texts of edits, labels, buttons, combo boxes, group boxes and spin boxes.
    void setItemText(int id, const std::string& text);
    std::string itemText(int id) const;
    void setItemInt(int id, long long value);
    // Nothing when the text is not a whole number.
    std::optional<long long> itemInt(int id) const;

    // Check boxes and radio buttons: 0 clear, 1 checked, 2 indeterminate.
    void checkButton(int id, int state);
    int buttonState(int id) const;
    void checkRadioButton(int firstId, int lastId, int checkId);
    // The checked id in [firstId, lastId], 0 when none.
    int checkedRadioButton(int firstId, int lastId) const;

    void enableItem(int id, bool on);
    bool isItemEnabled(int id) const;
    void showItem(int id, bool on);
    // Focus to the control, its text selected (edits).
    void gotoItem(int id);

private:
    std::map<int, QWidget*> m_controls;
};

}  // namespace fw
