#pragma once
// Answers a modal dialog from inside its own event loop, so no test blocks on it.

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

// Runs f on the modal dialog of type T as soon as it is up; the flag tells whether it came up.
template <typename T>
std::shared_ptr<bool> OnModal(std::function<void(T&)> f) {
    auto seen = std::make_shared<bool>(false);
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, f, seen] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            *seen = true;
            f(*d);
        }
    });
    poll->start();
    return seen;
}
