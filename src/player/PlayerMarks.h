#pragma once

#include "kit/CardSurface.h"

#include <QString>
#include <QWidget>
#include <optional>

class MarkButton;
class TimerChip;
class WidgetShadow;

// A mark's time in its chip: "1:23.5", or "– : –" without a mark.
QString markChipText(std::optional<double> seconds);

// The three chips IN, CLIP and OUT in a row, 8 apart. In the marks row a missing mark is muted; in the range
// card both marks are set, and the chips stay outlined. The row is as large as its chips: the filled chip's
// shadow falls outside it (a WidgetShadow).
class MarkChips : public QWidget {
    Q_OBJECT
public:
    enum class Missing { muted, outlined };
    explicit MarkChips(Missing missing, QWidget* parent = nullptr);
    void set(std::optional<double> markIn, std::optional<double> markOut, std::optional<double> clipLength);
    TimerChip* in() const { return m_in; }
    TimerChip* clip() const { return m_clip; }
    TimerChip* out() const { return m_out; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void repaintShadow();

    Missing m_missing;
    TimerChip* m_in;
    TimerChip* m_clip;
    TimerChip* m_out;
    WidgetShadow* m_shadow;
};

// The card row of the In and Out mark buttons and the IN, CLIP and OUT chips. The buttons emit
// markInClicked() and markOutClicked(); Out is enabled only with an in mark.
class MarksRow : public CardFrame {
    Q_OBJECT
public:
    explicit MarksRow(QWidget* parent = nullptr);
    void set(std::optional<double> markIn, std::optional<double> markOut, std::optional<double> clipLength);
    MarkButton* inButton() const { return m_inButton; }
    MarkButton* outButton() const { return m_outButton; }
    MarkChips* chips() const { return m_chips; }

Q_SIGNALS:
    void markInClicked();
    void markOutClicked();

private:
    MarkButton* m_inButton;
    MarkButton* m_outButton;
    MarkChips* m_chips;
};
