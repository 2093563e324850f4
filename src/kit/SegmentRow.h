#pragma once

#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

// A segmented picker over a list of (value, label) pairs: a rounded track with one equally wide segment per pair,
// every segment whose value equals the bound value highlighted. It reads the bound value through `selected` each
// time it syncs and writes a tapped segment's value at once, also when that segment is already chosen. A bound
// value that equals no option leaves every segment plain.
class SegmentRow : public QWidget {
    Q_OBJECT
public:
    // `selected(i)` tells whether segment i carries the bound value; `choose(i)` writes segment i's value.
    SegmentRow(QStringList labels, std::function<bool(int)> selected, std::function<void(int)> onChoose,
               QWidget* parent = nullptr);

    // A row bound to a value through a getter and a setter; options are shown in list order.
    template <typename T>
    static SegmentRow* make(std::vector<std::pair<T, QString>> options, std::function<T()> get,
                            std::function<void(T)> set, QWidget* parent = nullptr)
    {
        QStringList labels;
        for (const auto& option : options)
            labels.append(option.second);
        auto values = std::make_shared<std::vector<std::pair<T, QString>>>(std::move(options));
        return new SegmentRow(
            labels, [values, get](int i) { return (*values)[std::size_t(i)].first == get(); },
            [values, set](int i) { set((*values)[std::size_t(i)].first); }, parent);
    }

    const QStringList& labels() const { return m_labels; }
    // What a screen reader calls each segment where its label alone would repeat another control's name on the
    // same screen ("Day" for a time of day beside "Day" for a grouping); by default the labels.
    void setSegmentNames(QStringList names) { m_names = std::move(names); }
    QString segmentName(int index) const { return m_names.value(index, m_labels.value(index)); }
    bool isSelected(int index) const { return m_selected(index); }
    // Reads the bound value again; a change of the single chosen segment moves the highlight.
    void sync();
    // Writes segment `index`'s value, as tapping it does.
    void choose(int index);
    // A segment's rectangle, for tests that tap it.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Left and right choose the neighbouring segment, as the arrows of a radio group do.
    void keyPressEvent(QKeyEvent* event) override;
    // A screen reader lands on the chosen segment, as on the checked button of a radio group.
    void focusInEvent(QFocusEvent* event) override;

private:
    int singleSelection() const;

    QStringList m_labels;
    QStringList m_names;
    std::function<bool(int)> m_selected;
    std::function<void(int)> m_choose;
    int m_shown = -1; // the one chosen segment as last painted, or -1
    int m_pressed = -1;
    QVariantAnimation m_slide;
};
