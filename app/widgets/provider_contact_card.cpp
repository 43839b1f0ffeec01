/*
 * Turns a seller contact map into the values a card shows and opens its WhatsApp and Telegram
 * addresses. setSellerInfo() stores the map and settles the logo once, while the text getters look
 * up their key on each read. The open methods build an address with the static helpers, which give
 * none for unusable input, and pass it to UrlOpener.
 */
#include "widgets/provider_contact_card.h"

#include "core/build_settings.h"
#include "l10n/l10n_qml.h"
#include "utils/text_entry.h"

#include <QFileInfo>
#include <QRegularExpression>

ProviderContactCard::ProviderContactCard(QObject* parent) : QObject(parent) {}

QString ProviderContactCard::value(const char* key) const
{
    const QVariant v = _info.value(QString::fromLatin1(key));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

void ProviderContactCard::setSellerInfo(const QVariantMap& info)
{
    if (info == _info)
        return;
    _info = info;
    // Must run before changed(), since views read the logo in answer to that signal.
    resolveLogo();
    emit changed();
}

void ProviderContactCard::resolveLogo()
{
    // Cleared first so that a map without a usable logo does not keep the previous one.
    _logo = QUrl();
    _logoIsFile = false;
    const QString file = value("logo_file");
    // An existing local file wins over the web address; a path that is missing or names a folder
    // falls through to it.
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        _logo = QUrl::fromLocalFile(file);
        _logoIsFile = true;
        return;
    }
    const QUrl url(value("logo"), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
        _logo = url;
}

QString ProviderContactCard::initialOf(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // Takes a whole grapheme, so a letter with combining marks is not split.
    return TextEntry::graphemeLeft(name, 1).toUpper();
}

std::optional<QString> ProviderContactCard::whatsAppDigits(const QString& phone)
{
    QString digits;
    // Only ASCII digits are kept, so "+1 555-0100" becomes "15550100".
    for (const QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

std::optional<QUrl> ProviderContactCard::whatsAppLaunchUrl(const QString& phone, const QString& base)
{
    const std::optional<QString> digits = whatsAppDigits(phone);
    if (!digits)
        return std::nullopt;
    QString b = base;
    // Trailing slashes are dropped so that exactly one stands before the digits.
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return QUrl(b + QLatin1Char('/') + *digits);
}

std::optional<QUrl> ProviderContactCard::telegramUrl(const QString& raw, const QString& base)
{
    const QString value = raw.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    static const QRegularExpression handle(QStringLiteral("^@?([A-Za-z0-9_]{5,32})$"));
    const QRegularExpressionMatch m = handle.match(value);
    // Handles are tried before addresses because a bare word also parses as a relative URL.
    // "@store_1" opens as "store_1" under the base; "abcd" is too short, has no scheme and gives
    // none.
    if (m.hasMatch()) {
        QString b = base;
        while (b.endsWith(QLatin1Char('/')))
            b.chop(1);
        return QUrl(b + QLatin1Char('/') + m.captured(1));
    }
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // An https address needs a host and must carry no user name or password part.
    if (scheme == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty())
        return url;
    if (scheme == QLatin1String("tg"))
        return url;
    return std::nullopt;
}

void ProviderContactCard::openWhatsApp()
{
    const std::optional<QUrl> url = whatsAppLaunchUrl(phone(), BuildSettings::instance().whatsAppBaseUrl);
    if (!url)
        return;
    UrlOpener& opener = UrlOpener::instance();
    bool opened = false;
    try {
        // A refusal, a failed open and an exception all end in the same notice.
        opened = opener.canOpen(*url) && opener.open(*url);
    } catch (...) {
        opened = false;
    }
    if (!opened)
        emit notice(L10nQml::instance().strings().text(u"couldNotOpenWhatsApp"));
}

void ProviderContactCard::openTelegram()
{
    const std::optional<QUrl> url = telegramUrl(telegram(), BuildSettings::instance().telegramBaseUrl);
    if (!url)
        return;
    try {
        UrlOpener::instance().open(*url);
    } catch (...) {
        // A failure shows nothing.
    }
}
