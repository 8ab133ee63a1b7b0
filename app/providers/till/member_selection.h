#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "models/member.h"

class InventoryProvider;
class PosScreenState;

// What both member dialogs of the till hold: the phone, name and induction fields, the
// store's induction channels as they were at opening, and the busy flag. Tells changed
// after each change.
class MemberForm : public QObject {
    Q_OBJECT
public:
    explicit MemberForm(PosScreenState& till, QObject* parent = nullptr);

    const QString& phoneText() const { return phoneText_; }
    const QString& nameText() const { return nameText_; }
    const std::optional<QString>& inductionMethod() const { return inductionMethod_; }
    bool isBusy() const { return isBusy_; }
    const QList<InductionChannel>& inductionChannels() const { return inductionChannels_; }

    virtual void setPhoneText(const QString& text);
    void setNameText(const QString& text);
    void setInductionMethod(std::optional<QString> channel);

signals:
    void changed();

protected:
    void setBusy(bool on);

    QPointer<PosScreenState> till_;
    InventoryProvider& store_;
    QString phoneText_;
    QString nameText_;
    std::optional<QString> inductionMethod_;
    bool isBusy_ = false;
    QList<InductionChannel> inductionChannels_;
};

// The member dialog of the till: find a member by name or phone, pick one, or register a number
// that belongs to nobody on the spot. The chosen member becomes the sale's member. One lives
// while the dialog is open; it tells changed after each change.
class MemberSelectionDialog : public MemberForm {
    Q_OBJECT
public:
    using MemberForm::MemberForm;

    bool isNewMember() const { return isNewMember_; }

    // Every change of the search field: looks the text up as a phone number. A number that
    // belongs to nobody and is at least ten digits long is offered for registration.
    void setPhoneText(const QString& text) override;

    // The suggestions under the search field: none while it is empty.
    QList<Member> suggestions() const;
    void chooseSuggestion(const Member& member);

    // The "RECENT" list (the store's current page of members); tapping one attaches it and
    // the dialog closes.
    const QList<Member>& recentMembers() const;
    void pickRecent(const Member& member);
    // phone + " • " + points with one decimal + " Pts"
    static QString recentSubtitle(const Member& member);

    // SELECT: registers the typed number when it is new, else attaches the member who has it.
    // The dialog closes when it ends, whatever happened; a refused registration is an error toast.
    QCoro::Task<> select();

    // The name a registration without a typed name gets: "Customer " and the phone after its
    // first six characters.
    static QString defaultMemberName(const QString& phone);

private:
    bool isNewMember_ = false;
};

// The quick-add dialog of the till: registers a member with phone, name and induction method and
// attaches it at once.
class QuickAddMemberDialog : public MemberForm {
    Q_OBJECT
public:
    using MemberForm::MemberForm;

    // ADD & SELECT: false when a field is empty (error toast; the dialog stays open); true when
    // the dialog closes, the member attached or the registration refused (error toast).
    QCoro::Task<bool> addAndSelect();
};
