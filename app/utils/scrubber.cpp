/*
 * Masks sensitive parts of a text with regular expressions. scrub replaces whole addresses through
 * scrubUrls, then applies the rules list from top to bottom, each rule working on the output of
 * the one before. installLogFilter puts scrubbingHandler in front of the current Qt message
 * handler, so log messages take the same path. The patterns are built on first use and shared by
 * later calls.
 */
#include "utils/scrubber.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <atomic>

namespace {
using RE = QRegularExpression;
constexpr auto CI = RE::CaseInsensitiveOption;

struct Rule {
    RE re;
    QString replacement;
};

// Credential parameter names in queries, forms and JSON.
const QString kSecretNames = QStringLiteral(
    "username|user|login|password|passwd|pass|pwd|token|access_token|refresh_token|auth_token|id_token"
    "|apikey|api_key|secret|client_secret|mac|signature|sig");

const RE& urlRe()
{
    // A closing bracket or sentence mark right after the address stays outside it.
    static const RE re(QStringLiteral(R"((?<![A-Za-z0-9+.\-])[A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>`]*[^\s"'<>`).,;:!?\]])"));
    return re;
}

// The lookahead makes a value of more than 48 characters fail as a whole, instead of yielding its
// first 48.
const RE& actionRe()
{
    static const RE re(QStringLiteral(R"([?&]action=([A-Za-z0-9_]{1,48})(?![A-Za-z0-9_]))"));
    return re;
}

// Order matters. The authorization header rule runs before the bare bearer rule, and the
// (?!<redacted>) lookaheads keep later rules off masks already made. The \1 in a replacement puts
// the matched name back as it was written: "token=abc&x=1" becomes "token=<redacted>&x=1".
const QList<Rule>& rules()
{
    static const QList<Rule> list = {
        // user:password@host without a scheme
        {RE(QStringLiteral(R"((?<![^\s(\[,;=])[^\s:/@"'<>]+:[^\s/@"'<>]+@(?=[A-Za-z0-9\[]))")),
         QStringLiteral("<redacted>@")},
        // Xtream stream, film, episode and archive paths carry the login
        {RE(QStringLiteral(R"(/(live|movie|series|timeshift)/[^/\s?#"'<>]+/[^/\s?#"'<>]+(?=/))"), CI),
         QStringLiteral("/\\1/<redacted>/<redacted>")},
        // JSON members
        {RE(QStringLiteral(R"json("(%1|authorization)"\s*:\s*"(?:[^"\\]|\\.)*")json").arg(kSecretNames), CI),
         QStringLiteral("\"\\1\":\"<redacted>\"")},
        // headers
        {RE(QStringLiteral(R"(\b(proxy-authorization|authorization)\s*[:=]\s*(?:(?:bearer|basic|digest|token)\s+)?[^\s,;"']+)"), CI),
         QStringLiteral("\\1: <redacted>")},
        {RE(QStringLiteral(R"(\b(set-cookie|cookie)\s*:\s*[^\r\n]+)"), CI), QStringLiteral("\\1: <redacted>")},
        {RE(QStringLiteral(R"(\b(x-api-key|api-key|apikey)\s*:\s*[^\s,;"']+)"), CI), QStringLiteral("\\1: <redacted>")},
        {RE(QStringLiteral(R"(\bbearer\s+(?!<redacted>)[^\s,;"']+)"), CI), QStringLiteral("Bearer <redacted>")},
        // "password: …" in plain text
        {RE(QStringLiteral(R"((?<![A-Za-z0-9_"])(username|password|passwd|pwd|token)\s*:\s*(?!<redacted>)[^\s,;"']+)"), CI),
         QStringLiteral("\\1: <redacted>")},
        // query and form values
        {RE(QStringLiteral(R"((?<![A-Za-z0-9_])(%1)=[^&\s"'<>#]+)").arg(kSecretNames), CI),
         QStringLiteral("\\1=<redacted>")},
        // the device identity
        {RE(QStringLiteral(R"(\bVN(?:[:\-][0-9A-Za-z]{2}){5}(?![0-9A-Za-z]))"), CI), QStringLiteral("<device>")},
        {RE(QStringLiteral(R"(\bVN[0-9A-F]{10}\b)")), QStringLiteral("<device>")},
        // hardware MAC addresses
        {RE(QStringLiteral(R"((?<![0-9A-Za-z:])[0-9A-Fa-f]{2}(?:[:\-][0-9A-Fa-f]{2}){5}(?![0-9A-Za-z:]))")), QStringLiteral("<mac>")},
        // stable device ids
        {RE(QStringLiteral(R"(\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)"), CI), QStringLiteral("<id>")},
        {RE(QStringLiteral(R"(\b[0-9a-f]{32,}\b)"), CI), QStringLiteral("<id>")},
    };
    return list;
}

QString scrubUrls(QStringView text)
{
    QString out;
    qsizetype last = 0;
    auto it = urlRe().globalMatch(text);
    if (!it.hasNext())
        return text.toString();
    out.reserve(text.size());
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        // Searches only inside the matched address, so an action named elsewhere in the text is
        // not picked up.
        const auto action = actionRe().match(m.capturedView());
        if (action.hasMatch())
            out += QStringLiteral("<url action=") + action.captured(1) + QLatin1Char('>');
        else
            out += QStringLiteral("<url>");
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

std::atomic<bool> g_filterInstalled{false};
QtMessageHandler g_previous = nullptr;

void scrubbingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString clean = Scrubber::scrub(message);
    // An earlier handler receives the masked message and keeps charge of where it goes; without
    // one the line goes to stderr in Qt's message pattern.
    if (g_previous)
        g_previous(type, context, clean);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, clean)));
}
}

QString Scrubber::scrub(QStringView text)
{
    if (text.isEmpty())
        return QString();
    // Addresses go first, so what they carry disappears with them and the rules deal with what
    // stands outside.
    QString s = scrubUrls(text);
    for (const Rule& r : rules())
        s.replace(r.re, r.replacement);
    return s;
}

void Scrubber::installLogFilter()
{
    // exchange returns the old value, so one caller gets through even when several threads race. A
    // second install would store scrubbingHandler as its own predecessor, and each message would
    // then recurse without end.
    if (g_filterInstalled.exchange(true))
        return;
    g_previous = qInstallMessageHandler(scrubbingHandler);
}
