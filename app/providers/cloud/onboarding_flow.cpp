/*
 * Drives the online setup of a new terminal: the company credentials fetch the branch list, then
 * the chosen branch is linked, the first download runs and the store is reloaded. While a step
 * here is busy, the cloud service's sync status and progress are copied into status and progress,
 * each copy emitting changed(). Every step that waits holds a QPointer to itself and returns right
 * after the wait if the object is gone, so a reply that arrives after the screen closed touches
 * nothing. link does nothing until selectedBranchId has been set.
 */
#include "providers/cloud/onboarding_flow.h"

#include <QPointer>
#include <exception>

#include "providers/cloud/cloud_link_state.h"
#include "providers/store/inventory_provider.h"
#include "services/cloud/cloud_service.h"
#include "support/app_error.h"

OnboardingFlow::OnboardingFlow(CloudService& cloud, InventoryProvider& store, QObject* parent)
    : QObject(parent), cloud_(cloud), store_(store) {
    // Cloud signals are ignored unless a step here is busy, so a sync started elsewhere does not
    // move this view's status or progress.
    connect(&cloud_, &CloudService::syncStateChanged, this, [this] {
        if (!isBusy) return;
        status = cloud_.syncStatus();
        emit changed();
    });
    connect(&cloud_, &CloudService::syncProgressChanged, this, [this](double p) {
        if (!isBusy) return;
        progress = p;
        emit changed();
    });
}

QString OnboardingFlow::branchLabel(const Json& branch) {
    const QString name = jsonText(branch, "name");
    return name.isEmpty() ? QStringLiteral("Branch") : name;
}

QCoro::Task<> OnboardingFlow::fetchBranches(QString companyId, QString password) {
    companyId = companyId.trimmed();
    password = password.trimmed();
    if (companyId.isEmpty() || password.isEmpty()) {
        emit message(QStringLiteral("Please enter both Company ID and Password."), QStringLiteral("warning"), 4000);
        co_return;
    }
    QPointer<OnboardingFlow> self(this);
    isBusy = true;
    emit changed();
    const Json reply = co_await cloud_.fetchBranches(companyId, password);
    if (!self) co_return;
    isBusy = false;
    // Success needs an object whose "success" equals true and whose "data" is present and not
    // null; data that is not an array becomes an empty list, so step 2 can open with no branches.
    const bool ok = reply.is_object() && reply.value("success", Json(false)) == true && reply.contains("data") &&
                    !reply.at("data").is_null();
    if (ok) {
        branches = reply.at("data").is_array() ? reply.at("data") : Json::array();
        step = 2;
        emit changed();
        co_return;
    }
    emit changed();
    // The generic text is used when the reply is not an object or carries no message.
    QString text = reply.is_object() ? jsonText(reply, "message") : QString();
    if (text.isEmpty()) text = QStringLiteral("Login failed. Please check credentials or API URL.");
    emit message(text, QStringLiteral("danger"), 5000);
}

QCoro::Task<> OnboardingFlow::link(QString linkKey) {
    // Without a chosen branch there is no busy state and no message.
    if (!selectedBranchId) co_return;
    QPointer<OnboardingFlow> self(this);
    isBusy = true;
    status = QStringLiteral("Authenticating with cloud...");
    progress = 0;
    emit changed();
    QString failure;
    try {
        const Json reply = co_await cloud_.linkBranch(QString::number(*selectedBranchId), linkKey);
        if (!self) co_return;
        // A reply without a boolean success flag is thrown and so ends in the catch below as
        // "Setup Error: ...".
        if (!reply.is_object() || !reply.contains("success") || !reply.at("success").is_boolean())
            throw AppError(QStringLiteral("the reply carries no success flag"));
        // An explicit false shows the cloud's own message, with no "Setup Error" prefix.
        if (!reply.at("success").get<bool>()) {
            isBusy = false;
            emit changed();
            QString text = jsonText(reply, "message");
            if (text.isEmpty()) text = QStringLiteral("Linking failed");
            emit message(text, QStringLiteral("danger"), 4000);
            co_return;
        }
        status = QStringLiteral("Preparing data downlink...");
        emit changed();
        const QString result = co_await cloud_.performDownlink();
        if (!self) co_return;
        // The check ignores case, so a result such as "Sync Error: timeout" is thrown and reported
        // as a setup error.
        if (result.toLower().contains(QLatin1String("error"))) throw AppError(QStringLiteral("Exception: ") + result);
        // The store is reloaded after the download, so isFirstLaunch is read only once the
        // download has finished.
        co_await store_.loadData();
        if (!self) co_return;
        // Stays busy until the screen is replaced.
        emit finished(store_.settings().isFirstLaunch);
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // A call that threw may have outlived the object, so the check is needed again after the
    // catch.
    if (!self) co_return;
    isBusy = false;
    emit changed();
    emit message(QStringLiteral("Setup Error: ") + failure, QStringLiteral("danger"), 4000);
}

bool OnboardingFlow::back() {
    if (step == 2) {
        step = 1;
        emit changed();
        return false;
    }
    return true;
}

std::optional<QString> OnboardingFlow::adminRefusal(const QString& typed) {
    return CloudLinkState::refusal(typed, QStringLiteral("Incorrect Password"));
}

std::optional<QString> OnboardingFlow::saveBaseUrl(const QString& text) {
    try {
        // The URL is stored trimmed; a thrown exception becomes the returned text instead of
        // leaving this method.
        cloud_.setBaseUrl(text.trimmed());
    } catch (const std::exception& e) {
        return QStringLiteral("Failed to save URL: ") + errorText(e);
    }
    return std::nullopt;
}
