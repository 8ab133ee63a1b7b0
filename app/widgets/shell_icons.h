/*
 * Names the icons the shell draws and declares how they are rendered. pixmap gives one icon at a
 * pixel size, colour and device pixel ratio, and icon wraps one as a QIcon at 24 pixels by
 * default.
 */
#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>

// The Material symbols of the home shell, its pages and the start screens (Apache 2.0
// artwork), rendered in one colour. Outlined variants carry the suffix.
enum class ShellIcon {
    menu,
    shoppingCart,
    shoppingCartOutlined,
    postAdd,
    assignmentTurnedIn,
    touchApp,
    touchAppOutlined,
    inventory2,
    inventory2Outlined,
    analytics,
    analyticsOutlined,
    editNote,
    editNoteOutlined,
    callSplit,
    localShipping,
    localShippingOutlined,
    swapHoriz,
    receiptLong,
    receiptLongOutlined,
    trendingUp,
    historyEdu,
    historyEduOutlined,
    payments,
    paymentsOutlined,
    accountBalanceWallet,
    accountBalanceWalletOutlined,
    people,
    peopleOutlined,
    business,
    businessOutlined,
    payment,
    paymentOutlined,
    adminPanelSettings,
    adminPanelSettingsOutlined,
    help,
    helpOutline,
    cloudUpload,
    cloudSync,
    settings,
    settingsOutlined,
    infoOutline,
    logout,
    shoppingBasket,
    moneyOff,
    scale,
    print,
    person,
    arrowBack,
    phone,
    supportAgent,
    expandMore,
    storefront,
    egg,
    leaf,
    spa,
    checkroomOutlined,
    restaurantOutlined,
    localBarOutlined,
    kebabDiningOutlined,
    bakeryDiningOutlined,
    inventoryOutlined,
    hubOutlined,
    locationOn,

};

namespace ShellIcons {
QPixmap pixmap(ShellIcon icon, QColor colour, int size, qreal devicePixelRatio = 1.0);
// Each call draws in one colour. UiKit::setIcon calls its painter again on every theme change, so
// icons built through it pick up the new colours.
QIcon icon(ShellIcon icon, QColor colour, int size = 24);
}  // namespace ShellIcons
