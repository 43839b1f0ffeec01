// Fuzz target: stream URL parsing, provider families, sync keys and the
// line rules over arbitrary URL texts.
#include "services/cloudsync/cloudsync_localize.h"
#include "services/cloudsync/cloudsync_models.h"
#include "services/cloudsync/fav_match.h"
#include "services/cloudsync/sync_key.h"
#include "services/cw/cw_identity.h"
#include "services/cw/seen_accounts.h"

#include "fuzz_check.h"

#include <QString>

#include <cstdint>

using olvofuzz::check;

// The return value is 0 on every path; a failure shows only when check aborts or a call crashes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    // Invalid UTF-8 becomes replacement characters, so arbitrary bytes still give a usable
    // QString.
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const auto p = FavMatch::parse(url)) {
        check(!p->host.isEmpty() && !p->user.isEmpty() && !p->id.isEmpty());
        check(p->host == p->host.toLower());
        FavMatch::family(p->host);
        // The account segments never take part in the key of a provider path.
        const QString sig = SyncKey::signature(url);
        check(!sig.isEmpty());
    }
    // The results are discarded here. These calls run for texts that parse rejects too, and family
    // gets the whole text instead of a host.
    FavMatch::family(url);
    SyncKey::signature(url);
    SyncKey::inferKind(url);
    SyncLocalize::hostPart(SyncLocalize::authorityOf(url));
    FavMatch::logoKey(url);
    syncNameIsFallback(QStringLiteral("#1"), url);
    CwExtras::fromWire(url, std::nullopt);

    // Both tryCreate results are dereferenced without a test, so these fixed lines must be ones it
    // accepts. Being static, the list is built once and shared by later inputs.
    static const QList<SyncLine> lines{*SyncLine::tryCreate(QStringLiteral("http://a.prov.tv:8080"), QStringLiteral("u"),
                                                            QStringLiteral("p")),
                                       *SyncLine::tryCreate(QStringLiteral("https://b.example"), QStringLiteral("v"),
                                                            QStringLiteral("q"))};
    FavMatch::lineState(url, lines, lines.first());
    check(FavMatch::candidateUrls(url, lines, lines.first()).size() <= 24);
    // The roles swap: the fuzzed text becomes the only line, and also the current one, while the
    // stream URL is fixed.
    if (const auto line = SyncLine::tryCreate(url, QStringLiteral("u"), QStringLiteral("p")))
        FavMatch::candidateUrls(QStringLiteral("http://a.prov.tv/live/x/y/1.ts"), {*line}, line);
    return 0;
}
