#pragma once

// Answers the modal windows a flow under test opens, in order, from a timer that runs inside
// their modal loops. A modal window nobody expected is recorded and closed, so a test fails
// instead of hanging.

#include "qlntest/wait.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace transfertest {

class ModalAnswers
{
public:
    using Answer = std::function<void(QWidget *modal)>;

    ModalAnswers()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ~ModalAnswers() { m_timer.stop(); }

    // Modal windows of this class are the flow's own: they are left alone.
    ModalAnswers &ignoring(const char *className)
    {
        m_ignored << QString::fromLatin1(className);
        return *this;
    }

    ModalAnswers &then(Answer answer)
    {
        m_answers.push_back(std::move(answer));
        return *this;
    }

    // Class names and titles of the modal windows seen, in order.
    QStringList seen;
    QStringList unexpected;
    bool allAnswered() const { return m_answers.empty(); }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || !modal->isVisible())
            return;
        m_last = modal;
        if (m_ignored.contains(QString::fromLatin1(modal->metaObject()->className())))
            return;
        seen << QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(':') +
                    modal->windowTitle();
        if (m_answers.empty()) {
            unexpected << seen.last();
            modal->close();
            return;
        }
        Answer answer = std::move(m_answers.front());
        m_answers.pop_front();
        answer(modal);
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
    QStringList m_ignored;
    std::deque<Answer> m_answers;
};

using qlntest::waitFor;

} // namespace transfertest
