#pragma once

#include "localization/WalletLanguage.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The allow-list every payment link passes before it is opened in the browser
// or drawn as a QR code. Admitted: the service's own checkout page in the
// sandbox mode (https, or http on 127.0.0.1), with the interface language in
// "lang"; and https pages of the allowed payment hosts of this build (port
// 443 or none), untouched. Schemes, hosts and paths compare exactly.
namespace WalletPaymentLink {

// The link that may be used, or none. A link starting with "/" is joined to
// the endpoint. Pure.
std::optional<QUrl> url(const QString &link, const QString &endpoint, const QString &mode, WalletLanguage language);

// The allowed outside payment hosts of this build (WALLET_PAYMENT_HOSTS).
const QStringList &allowedHosts();

} // namespace WalletPaymentLink

// The support contacts of this build.
namespace WalletSupport {

QUrl telegramURL();
QUrl emailURL();
// The support chat with one query item "text": a ready message in the
// interface language about the operation id.
QUrl transactionURL(const QString &id);

} // namespace WalletSupport
