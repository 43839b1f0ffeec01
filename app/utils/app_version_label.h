#pragma once

#include <QString>

namespace app_version_label {
// "v" + major + "." + minor of `version`; "v2.3" when it is empty or its
// first two parts are not integers.
QString appVersionLabel(const QString& version);
// The label of this build's version.
QString appVersionLabel();
// This build's version text.
QString appVersion();
} // namespace app_version_label

using app_version_label::appVersionLabel;
