// The controls of a window that show less than their whole text: a box, label, button or field
// narrower than what it holds, as the user sees it now.
#pragma once
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <algorithm>
#include <string>
#include <vector>

namespace tesktest {

// The text as drawn: a mnemonic's ampersand takes no room.
inline int drawnWidth(const QWidget& w, QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return w.fontMetrics().horizontalAdvance(text);
}

// Each cut text as "<kind> '<text>': <needed> > <room>", of the widgets shown inside root.
inline std::vector<std::string> cutTexts(QWidget& root) {
    std::vector<std::string> cut;
    auto note = [&](const char* kind, const QString& text, int needed, int room) {
        if (!text.isEmpty() && needed > room)
            cut.push_back(std::string(kind) + " '" + text.toStdString() + "': " + std::to_string(needed) +
                          " > " + std::to_string(room));
    };
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root) || w->width() <= 0) continue;
        // A control that runs past the edge of what holds it (but for what a scroll area scrolls).
        QWidget* holder = w->parentWidget();
        const bool scrolled = holder && holder->parentWidget() &&
                              qobject_cast<QAbstractScrollArea*>(holder->parentWidget()) &&
                              static_cast<QAbstractScrollArea*>(holder->parentWidget())->viewport() == holder;
        if (holder && holder != &root && !scrolled && !w->isWindow() && !holder->rect().contains(w->geometry()) &&
            (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
             qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)))
            cut.push_back(std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() +
                          "' runs past its holder " + holder->metaObject()->className());
        if (auto* box = qobject_cast<QComboBox*>(w); box && !box->isEditable()) {
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                             QStyle::SC_ComboBoxEditField, box);
            // Any choice may be the one shown; a box with nothing chosen shows its placeholder.
            for (int i = 0; i < box->count(); ++i)
                note("box", box->itemText(i), box->fontMetrics().horizontalAdvance(box->itemText(i)),
                     field.width() - 2);
            if (box->currentIndex() < 0)
                note("box", box->placeholderText(), box->fontMetrics().horizontalAdvance(box->placeholderText()),
                     field.width() - 2);
        } else if (auto* label = qobject_cast<QLabel*>(w);
                   label && !label->wordWrap() && label->textFormat() != Qt::RichText &&
                   !Qt::mightBeRichText(label->text())) {
            const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            note("label", label->text(), drawnWidth(*label, label->text()), room);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(button);
            opt.text = button->text();
            QStyle::SubElement part = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox*>(button)) part = QStyle::SE_CheckBoxContents;
            if (qobject_cast<QRadioButton*>(button)) part = QStyle::SE_RadioButtonContents;
            if (part == QStyle::SE_PushButtonContents && !qobject_cast<QPushButton*>(button)) continue;
            const QRect room = button->style()->subElementRect(part, &opt, button);
            note("button", button->text(), drawnWidth(*button, button->text()), room.width());
        } else if (auto* field = qobject_cast<QLineEdit*>(w); field && !field->hasFocus()) {
            QStyleOptionFrame opt;
            opt.initFrom(field);
            opt.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
            const QMargins margins = field->textMargins();
            // The field's own margin of two pixels on each side.
            const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &opt, field).width() -
                             margins.left() - margins.right() - 4;
            const QString text = field->text().isEmpty() ? field->placeholderText() : field->displayText();
            note("field", text, field->fontMetrics().horizontalAdvance(text), room);
        }
    }
    return cut;
}

}  // namespace tesktest
