#pragma once
#include <QDebug>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>

namespace detail {
template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning().noquote() << what << e.what();
    } catch (...) {
        qWarning().noquote() << what << "unknown error";
    }
}
}  // namespace detail

// Starts a task without waiting for it; its failure is written to the console under `what`.
template <typename T>
void startDetached(QCoro::Task<T>&& task, const QString& what = QStringLiteral("Background task failed:")) {
    detail::runDetached(std::move(task), what);
}
