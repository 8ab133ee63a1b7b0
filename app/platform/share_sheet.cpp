#include "share_sheet.h"

#include <QDebug>

#include "support/app_error.h"

namespace {

// Until the screens install the "save a copy to…" dialog, nothing is offered.
class NoShareSheet : public ShareSheet {
public:
    QCoro::Task<bool> shareFiles(QStringList paths, QString subject) override {
        qDebug().noquote() << "No share sheet installed; not shared:" << subject << paths.join(QStringLiteral(", "));
        co_return false;
    }
};

std::shared_ptr<ShareSheet>& current() {
    static std::shared_ptr<ShareSheet> s;
    return s;
}

}  // namespace

ShareSheet& ShareSheet::instance() {
    auto& s = current();
    if (!s) s = std::make_shared<NoShareSheet>();
    return *s;
}

void ShareSheet::setInstance(std::shared_ptr<ShareSheet> sheet) { current() = std::move(sheet); }

QCoro::Task<bool> RecordingShareSheet::shareFiles(QStringList paths, QString subject) {
    calls.push_back({paths, subject});
    if (failure) throw AppError(*failure);
    co_return result;
}
