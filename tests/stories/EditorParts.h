#pragma once

#include "stories/CutListView.h"

#include <QString>
#include <QWidget>

namespace StoriesTest {

// A part of a screen, found by its object name as a person finds it by sight.
template <typename T = QWidget> T* part(const QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// The story editor's list of items.
inline CutListView* cutList(const QWidget* editor)
{
    return part<CutListView>(editor, QStringLiteral("cutList"));
}

// A sheet of the story editor that is open now, by its object name; a closed one may still wait for its deletion.
template <typename T = QWidget> T* openSheet(const QWidget* editor, const QString& name)
{
    for (T* sheet : editor->findChildren<T*>(name)) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

} // namespace StoriesTest
