// Fuzz target: the identity token codec and the identity records read from
// other devices and from disk. Built with libFuzzer under clang; the seed
// driver runs it over the committed corpus in every test run.
#include "services/cloudsync/fav_ident.h"
#include "services/cloudsync/identity_codec.h"
#include "services/cw/cw_identity.h"
#include "utils/ordered_json.h"

#include "fuzz_check.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <cstdint>

using olvofuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const int maxWire = size ? 20 + data[0] * 4 : 64;

    // The text as a token.
    if (const auto id = IdentityCodec::decode(text)) {
        check(IdentityCodec::isToken(text));
        const auto again = IdentityCodec::encode(*id);
        check(again.has_value());
        check(IdentityCodec::isToken(*again));
        check(IdentityCodec::decode(*again).has_value());
    }
    // The bytes as a token payload.
    if (size >= 1 && size <= 240) {
        const QString token =
            QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (const auto id = IdentityCodec::decode(token))
            if (const auto t = IdentityCodec::encode(*id, 64 + int(size)))
                check(t->size() <= 64 + qsizetype(size) && t->size() <= IdentityCodec::kMaxTokenChars);
    }
    // The text as a carrier.
    const auto [url, token] = IdentityCodec::split(text);
    if (token)
        check(IdentityCodec::isToken(*token));
    const auto attached = IdentityCodec::attach(url, token, maxWire);
    if (attached != url)
        check(attached && attached->size() <= maxWire);
    IdentityCodec::isSentinel(text);

    if (const auto clean = IdentityCodec::cleanText(text, 80)) {
        check(!clean->isEmpty() && !clean->contains(QLatin1String("://")));
        check(clean->toUcs4().size() <= 80);
    }
    IdentityCodec::fromEpisodeName(text);

    // The bytes as stored records.
    const orderedjson::ReadResult r = orderedjson::readObject(bytes);
    if (r.valid)
        check(r.members.size() == r.rawValues.size());
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        if (const auto x = CwExtras::fromJson(doc.object()))
            check(CwExtras::fromJson(QJsonDocument::fromJson(x->toJsonText()).object()) == x);
    }
    if (doc.isArray())
        if (const auto f = FavIdent::fromTuple(doc.array()))
            check(FavIdent::fromTuple(f->toTuple()) == f);
    return 0;
}
