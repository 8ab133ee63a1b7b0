/*
 * Lists the store's cashiers as cards and opens a dialog form to add or edit one. The card model
 * reads the store's cashier list on every call, and refresh resets it whenever the store signals a
 * change, showing either the list or the empty label. openForm builds one shared CashierFormState
 * that every form widget writes into. Role, permission and photo choices go in at once, while name
 * and PIN are copied in only on save. The built cashier is then added or updated asynchronously,
 * and the dialog closes only if that succeeds.
 */
#include "screens/reports/cashiers_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/image_picker.h"
#include "providers/reports/cashier_form_state.h"
#include "providers/reports/member_rules.h"
#include "providers/store/inventory_provider.h"
#include "screens/reports/report_dialogs.h"
#include "screens/reports/report_list.h"
#include "support/app_error.h"
#include "support/async.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/back_office_style.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/literal_text.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

namespace {

// Any role other than admin or manager is shown as REGULAR.
QString roleName(CashierRole role) {
    switch (role) {
    case CashierRole::admin: return QStringLiteral("ADMIN");
    case CashierRole::manager: return QStringLiteral("MANAGER");
    default: return QStringLiteral("REGULAR");
    }
}

}  // namespace

CashiersTab::CashiersTab(InventoryProvider& store, QWidget* parent) : QWidget(parent), store_(store) {
    BoStyle::fillPage(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    auto* head = new QHBoxLayout;
    head->addWidget(ReportDialogs::heading(QStringLiteral("CASHIER MANAGEMENT"), QStringLiteral("Staff access control and profiles"), this), 1);
    add_ = BoStyle::button(QStringLiteral("ADD STAFF"), QStringLiteral("primary"), this, BoIcon::add, &ColourRoles::onPrimary);
    add_->setObjectName(QStringLiteral("addStaff"));
    connect(add_, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    head->addWidget(add_);
    column->addLayout(head);
    // Both callbacks read the store each time, so the model keeps no copy of the cashiers. A
    // manager holding 3 permissions shows "MANAGER  •  3 MODULES", and an admin shows FULL ACCESS
    // whatever its permission list holds.
    model_ = new CardListModel([this] { return int(store_.cashiers().size()); },
                               [this](int row) {
                                   const Cashier& c = store_.cashiers()[row];
                                   CardRow r;
                                   r.avatar = MemberRules::initial(c.name);
                                   r.ring = c.role == CashierRole::admin ? &ColourRoles::accent : &ColourRoles::info;
                                   r.title = c.name.toUpper();
                                   r.subtitle = roleName(c.role) + QStringLiteral("  •  ") +
                                                (c.role == CashierRole::admin
                                                     ? QStringLiteral("FULL ACCESS")
                                                     : QString::number(c.permissions.size()) + QStringLiteral(" MODULES"));
                                   r.actions = {QStringLiteral("EDIT")};
                                   return r;
                               },
                               this);
    // The delegate paints each card from the CardRow the model builds for that row.
    auto* delegate = new CardDelegate([this](const QModelIndex& i) { return model_->rowAt(i.row()); });
    list_ = cardListView(model_, delegate, this);
    list_->setObjectName(QStringLiteral("cashierList"));
    // The row check skips clicks whose index no longer matches a cashier. openForm gets that
    // cashier as its edit target.
    connect(delegate, &CardDelegate::actionClicked, this, [this](const QModelIndex& index, int) {
        if (index.row() < store_.cashiers().size()) openForm(store_.cashiers()[index.row()]);
    });
    column->addWidget(list_, 1);
    empty_ = UiKit::label(QStringLiteral("No cashiers registered yet"), QStringLiteral("muted"), this);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    connect(&store_, &InventoryProvider::changed, this, &CashiersTab::refresh);
    refresh();
}

// Cuts every connection from the store to this tab, so a later changed signal no longer reaches
// refresh.
CashiersTab::~CashiersTab() { disconnect(&store_, nullptr, this, nullptr); }

// The reset makes the view re-read the cashiers. Exactly one of the list and the empty label stays
// visible.
void CashiersTab::refresh() {
    model_->reset();
    list_->setVisible(!store_.cashiers().isEmpty());
    empty_->setVisible(store_.cashiers().isEmpty());
}

void CashiersTab::openForm(const std::optional<Cashier>& cashier) {
    // This state is built from the signed-in cashier and the edited one, or nullopt for new staff.
    // It lives on past openForm because every handler below holds a copy of the pointer.
    auto form = std::make_shared<CashierFormState>(store_.currentCashier(), cashier);
    QVBoxLayout* column = nullptr;
    QWidget* body = ReportDialogs::body(form->title(), &column, 460);
    body->setObjectName(QStringLiteral("cashierForm"));
    // Decides whether the photo button, text fields and save button can be used at all.
    const bool editable = form->canEditRow();
    QVBoxLayout* fields = ReportDialogs::scrollingFields(body, column);
    QPushButton* photo = BoStyle::button(QStringLiteral("PHOTO"), QStringLiteral("outlined"), body, BoIcon::addPhoto);
    photo->setObjectName(QStringLiteral("cashierPhoto"));
    photo->setEnabled(editable);
    // The tooltip shows the chosen image path, or nothing when none is set.
    auto showPhoto = [photo, form] { photo->setToolTip(form->imagePath.value_or(QString())); };
    showPhoto();
    connect(photo, &QPushButton::clicked, body, [body, form, showPhoto] {
        // The coroutine lambda takes its values as parameters, not captures, so copies live in its
        // frame after the click handler returns. Body is guarded after the await, and a cancelled
        // pick leaves the form unchanged.
        startDetached([](QPointer<QWidget> body, std::shared_ptr<CashierFormState> form,
                         std::function<void()> showPhoto) -> QCoro::Task<> {
            const auto path = co_await ImagePicker::instance().pickImage(body);
            if (!body || !path) co_return;
            form->imagePath = *path;
            showPhoto();
        }(body, form, showPhoto));
    });
    fields->addWidget(photo, 0, Qt::AlignHCenter);
    // The controllers start from the form's name and PIN. Edits reach the form only when SAVE
    // PROFILE is pressed.
    auto* name = new TextEditingController(form->name, body);
    auto* pin = new TextEditingController(form->pin, body);
    AppTextFieldParams n;
    n.controller = name;
    n.decoration.labelText = QStringLiteral("FULL NAME");
    n.readOnly = !editable;
    fields->addWidget(new AppTextField(n, body));
    AppTextFieldParams p;
    p.controller = pin;
    p.decoration.labelText = QStringLiteral("4-DIGIT PIN");
    p.keyboardType = TextInputType{TextInputType::number};
    p.obscureText = true;
    p.readOnly = !editable;
    fields->addWidget(new AppTextField(p, body));
    fields->addWidget(UiKit::label(QStringLiteral("SYSTEM ROLE"), QStringLiteral("muted"), body));
    auto* role = new QComboBox(body);
    role->setObjectName(QStringLiteral("cashierRole"));
    role->setMinimumHeight(36);
    // Rows are added in admin, manager, regular order. Their indices are cast to and from
    // CashierRole directly when set and read.
    for (CashierRole r : {CashierRole::admin, CashierRole::manager, CashierRole::regular}) role->addItem(roleName(r));
    role->setCurrentIndex(int(form->role()));
    fields->addWidget(role);
    auto* adminNote = UiKit::label(QStringLiteral("ADMINISTRATOR: UNRESTRICTED SYSTEM ACCESS"), QStringLiteral("notice-info"), body);
    fields->addWidget(adminNote);
    auto* modules = new QWidget(body);
    auto* modulesColumn = new QVBoxLayout(modules);
    modulesColumn->setContentsMargins(0, 0, 0, 0);
    modulesColumn->addWidget(UiKit::label(QStringLiteral("MODULE PERMISSIONS"), QStringLiteral("muted"), modules));
    modulesColumn->addWidget(UiKit::divider(modules));
    auto* scroll = new QScrollArea(modules);
    scroll->setFixedHeight(300);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* checks = new QWidget;
    auto* checkColumn = new QVBoxLayout(checks);
    QList<QCheckBox*> boxes;
    for (const auto& [id, label] : cashierPermissionOptions()) {
        // Each permission gets a box named module_ plus its id. Toggling it writes straight into
        // the form.
        auto* box = new QCheckBox(literalText(label.toUpper()), checks);
        box->setObjectName(QStringLiteral("module_") + id);
        const QString moduleId = id;
        connect(box, &QCheckBox::toggled, body, [form, moduleId](bool on) { form->setTicked(moduleId, on); });
        boxes << box;
        checkColumn->addWidget(box);
    }
    scroll->setWidget(checks);
    modulesColumn->addWidget(scroll);
    fields->addWidget(modules);
    // Re-derives every widget from the form. An admin hides the permission list and shows the note
    // instead. Boxes are matched to cashierPermissionOptions by position. They are set under a
    // QSignalBlocker so that setting them does not call setTicked back.
    auto sync = [form, role, adminNote, modules, boxes, body] {
        const bool admin = form->role() == CashierRole::admin;
        adminNote->setVisible(admin);
        modules->setVisible(!admin);
        const auto& options = cashierPermissionOptions();
        for (int i = 0; i < boxes.size(); ++i) {
            const QSignalBlocker quiet(boxes[i]);
            boxes[i]->setChecked(form->isTicked(options[size_t(i)].first));
            boxes[i]->setEnabled(form->canTick(options[size_t(i)].first));
        }
        for (int i = 0; i < role->count(); ++i) {
            // Roles the editor may not give stay listed but cannot be chosen.
            role->setItemData(i, form->canChooseRole(CashierRole(i)) ? QVariant() : QVariant(0), Qt::UserRole - 1);
        }
        role->setEnabled(form->canEditRow());
        // Permissions shown or hidden: the card follows the fields' new height.
        if (auto* fields = body->findChild<FitScrollArea*>(QStringLiteral("formFields"))) fields->contentChanged();
    };
    // activated fires only for a user's choice. setRole may leave the role unchanged, so the combo
    // is reset to the form's actual role before sync.
    connect(role, &QComboBox::activated, body, [form, role, sync](int i) {
        form->setRole(CashierRole(i));
        role->setCurrentIndex(int(form->role()));
        sync();
    });
    sync();
    QPushButton* save = ReportDialogs::actions(body, column, QStringLiteral("SAVE PROFILE"), QStringLiteral("primary"));
    save->setEnabled(editable);
    // When build yields nothing, nothing is sent and the dialog stays as it is.
    connect(save, &QPushButton::clicked, body, [this, body, form, name, pin] {
        form->name = name->text();
        form->pin = pin->text();
        const auto cashier = form->build();
        if (!cashier) return;
        // A cashier with an id is updated and one without is added. Any exception becomes shown
        // text through MemberRules::shownError.
        startDetached([](QPointer<QWidget> body, InventoryProvider* store, Cashier c) -> QCoro::Task<> {
            QString error;
            try {
                QCoro::Task<> saving = c.id ? store->updateCashier(c) : store->addCashier(c);
                co_await std::move(saving);
            } catch (const std::exception& e) {
                error = MemberRules::shownError(errorText(e));
            }
            // The dialog may have closed during the save, so nothing is touched if body is gone.
            if (!body) co_return;
            // A refused save keeps the form open with its entries.
            if (error.isEmpty()) ReportDialogs::close(body);
            else AppAlert::showSnackBar(body, error, Look::roles().danger, 4000);
        }(body, &store_, *cashier));
    });
    // The dialog is capped at 500 wide around the body, which was built at 460.
    AppDialog::show(this, body, {.maxWidth = 500});
}
