#include "services/cw/cw_identity.h"

#include <gtest/gtest.h>

TEST(CwIdentityParseEpisode, ReadsBothForms)
{
    using P = CwEpisodeParts;
    const struct {
        const char* title;
        std::optional<P> parts;
    } cases[] = {
        {"Show S01E02", P{"Show", 1, 2, ""}},
        {"Show - S1 E2 - Pilot", P{"Show", 1, 2, "Pilot"}},
        {"Show \u00B7 S2E10", P{"Show", 2, 10, ""}},
        {"Show S3 E? Finale", P{"Show", 3, std::nullopt, "Finale"}},
        {"show - s3 e? | Finale", P{"show", 3, std::nullopt, "Finale"}},
        {"Show s01e02", std::nullopt},
        {"S1 E2", std::nullopt},
        {"S1 E?", std::nullopt},
        {"   ", std::nullopt},
        {"Plain film", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CwIdentity::parseEpisode(QString::fromUtf8(c.title)), c.parts) << c.title;
}
