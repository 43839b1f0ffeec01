// Runs a fuzz target over its committed seed corpus and simple variations
// of every seed (cuts, byte changes, doubling), so the normal test run
// exercises the same entry point a clang fuzzing build uses.
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
void feed(const QByteArray& b)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
}
} // namespace

TEST(OLVO_FUZZ_SUITE, CorpusAndVariations)
{
    const QDir dir(QStringLiteral(OLVO_FUZZ_CORPUS));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << OLVO_FUZZ_CORPUS;
    QRandomGenerator rng(1234); // fixed, so every run feeds the same inputs
    feed({});
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray seed = f.readAll();
        feed(seed);
        feed(seed + seed);
        for (qsizetype cut = 0; cut < seed.size(); cut += std::max<qsizetype>(1, seed.size() / 16))
            feed(seed.left(cut));
        for (int k = 0; k < 64 && !seed.isEmpty(); ++k) {
            QByteArray m = seed;
            m[qsizetype(rng.bounded(quint32(m.size())))] = char(rng.bounded(256));
            feed(m);
        }
    }
    SUCCEED();
}
